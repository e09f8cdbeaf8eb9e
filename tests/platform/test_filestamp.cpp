// Whether a file is still what was last read or written there: decided from
// what the file system says wherever that can decide, the bytes read (in
// pieces) only when it cannot, and a file that cannot be read then counts as
// changed. The hash of the bytes does not depend on how they were cut.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "filestamp.h"
#include "regularfile.h"
#include "savefile.h"

namespace {

quint64 HashOf(const QByteArray& bytes, qint64 cut)
{
    KVContentHash hash;
    for (qint64 at = 0; at < bytes.size(); at += cut)
        hash.Add(bytes.constData() + at, std::min<qint64>(cut, bytes.size() - at));
    return hash.Result();
}

// The reads the check makes, and whether they fail.
int reads = 0;
bool readsFail = false;
bool CountRead(const QString&)
{
    ++reads;
    return !readsFail;
}

void PutBack(const QString& path, const KVFileStamp& stamp)
{
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(stamp.Modified / 1000000000);
    times[1].tv_nsec = long(stamp.Modified % 1000000000);
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Writes over the file's bytes in place, its inode and size kept.
void Overwrite(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class FileStamps : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Folder.isValid());
        reads = 0;
        readsFail = false;
        kvSetFileCheckReadHook(&CountRead);
    }
    void TearDown() override { kvSetFileCheckReadHook(nullptr); }

    // Saves the bytes as a project save does: the stamp of the file in
    // place, with the hash of what was written.
    KVFileStamp Save(const QByteArray& bytes)
    {
        KVSaveFile file(Path);
        QString reason;
        EXPECT_TRUE(kvOpenSaveFile(file, reason) && kvCommitSaveFile(file, bytes, reason)) << reason.toStdString();
        KVFileStamp stamp = file.stamp();
        stamp.Content = HashOf(bytes, bytes.size());
        return stamp;
    }

    QTemporaryDir Folder;
    const QString Path = Folder.filePath(QStringLiteral("song.kvp"));
};

}  // namespace

TEST(ContentHash, TheSameBytesHashAlikeHoweverTheyAreCutAndAnyByteChangesIt)
{
    QByteArray bytes(1000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + 3);
    const quint64 whole = HashOf(bytes, bytes.size());
    for (const qint64 cut : {1, 3, 7, 8, 31, 32, 33, 100, 999})
        EXPECT_EQ(HashOf(bytes, cut), whole) << cut;
    for (const int at : {0, 1, 31, 32, 500, 995, 999}) {
        QByteArray other = bytes;
        other[at] = char(other[at] ^ 1);
        EXPECT_NE(HashOf(other, other.size()), whole) << at;
    }
    EXPECT_NE(HashOf(bytes.left(999), 999), whole) << "one byte fewer";
    EXPECT_NE(HashOf(QByteArray(), 1), HashOf(QByteArray(1, '\0'), 1));
}

// A stamp taken when a file is read is the one taken when it was saved.
TEST_F(FileStamps, AReadStampsTheFileAsItsSaveDid)
{
    const KVFileStamp saved = Save("KVPR bytes");
    QByteArray bytes;
    QString reason;
    KVFileStamp read;
    ASSERT_EQ(kvReadRegularFile(Path, 100, bytes, reason, &read), KVFileRefusal::None);
    EXPECT_TRUE(read.Known);
    EXPECT_EQ(read.Device, saved.Device);
    EXPECT_EQ(read.Inode, saved.Inode);
    EXPECT_EQ(read.Size, saved.Size);
    EXPECT_EQ(read.Modified, saved.Modified);
    EXPECT_EQ(read.Changed, saved.Changed);
}

TEST_F(FileStamps, WhatTheFileSystemSaysDecidesAndOnlyAnAmbiguousFileIsRead)
{
    // Over a piece of the check's reading, so the bytes come in several.
    QByteArray bytes(2500 * 1000, 'a');
    for (int i = 0; i < bytes.size(); i += 4099)
        bytes[i] = char(i);
    QByteArray other = bytes;
    other[2400 * 1000] = 'b';
    const QString sibling = Folder.filePath(QStringLiteral("theirs.kvp"));

    struct Case {
        const char* name;
        std::function<void(const KVFileStamp&)> change;
        bool unreadable;
        KVFileState state;
        int reads;
    };
    const std::vector<Case> cases{
        {"nothing done", [](const KVFileStamp&) {}, false, KVFileState::Unchanged, 0},
        {"its rights changed", [&](const KVFileStamp&) { ASSERT_EQ(chmod(QFile::encodeName(Path), 0640), 0); },
         false, KVFileState::Unchanged, 1},
        {"its rights changed, and it cannot be read",
         [&](const KVFileStamp&) { ASSERT_EQ(chmod(QFile::encodeName(Path), 0640), 0); }, true,
         KVFileState::Changed, 1},
        {"the same bytes written in place, its time put back",
         [&](const KVFileStamp& s) {
             Overwrite(Path, bytes);
             PutBack(Path, s);
         },
         false, KVFileState::Unchanged, 1},
        {"other bytes written in place, its time put back",
         [&](const KVFileStamp& s) {
             Overwrite(Path, other);
             PutBack(Path, s);
         },
         false, KVFileState::Changed, 1},
        {"other bytes written in place, its time put back, and it cannot be read",
         [&](const KVFileStamp& s) {
             Overwrite(Path, other);
             PutBack(Path, s);
         },
         true, KVFileState::Changed, 1},
        {"other bytes written in place", [&](const KVFileStamp&) { Overwrite(Path, other); }, false,
         KVFileState::Changed, 0},
        {"touched",
         [&](const KVFileStamp& s) {
             KVFileStamp later = s;
             later.Modified += 1000000000;
             PutBack(Path, later);
         },
         false, KVFileState::Changed, 0},
        {"replaced by a file of the same bytes and time",
         [&](const KVFileStamp& s) {
             QFile::remove(sibling);
             ASSERT_TRUE(QFile::copy(Path, sibling));
             PutBack(sibling, s);
             ASSERT_EQ(rename(QFile::encodeName(sibling), QFile::encodeName(Path)), 0);
         },
         false, KVFileState::Changed, 0},
        {"grown past what a project may hold (2 GB and a byte, sparse)",
         [&](const KVFileStamp& s) {
             ASSERT_EQ(truncate(QFile::encodeName(Path), (off_t(1) << 31) + 1), 0);
             PutBack(Path, s);
         },
         false, KVFileState::Changed, 0},
        {"cut by a byte, its time put back",
         [&](const KVFileStamp& s) {
             ASSERT_EQ(truncate(QFile::encodeName(Path), off_t(bytes.size() - 1)), 0);
             PutBack(Path, s);
         },
         false, KVFileState::Changed, 0},
        {"removed", [&](const KVFileStamp&) { ASSERT_TRUE(QFile::remove(Path)); }, false, KVFileState::Absent, 0},
        {"a folder in its place",
         [&](const KVFileStamp&) {
             ASSERT_TRUE(QFile::remove(Path));
             ASSERT_TRUE(QDir().mkdir(Path));
         },
         false, KVFileState::Absent, 0},
        {"a link that loops in its place",
         [&](const KVFileStamp&) {
             ASSERT_TRUE(QFile::remove(Path));
             ASSERT_EQ(symlink("song.kvp", QFile::encodeName(Path).constData()), 0);
         },
         false, KVFileState::Absent, 0},
        {"a named pipe in its place",
         [&](const KVFileStamp&) {
             ASSERT_TRUE(QFile::remove(Path));
             ASSERT_EQ(mkfifo(QFile::encodeName(Path), 0600), 0);
         },
         false, KVFileState::Absent, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(Path).removeRecursively();
        QFile::remove(Path);
        KVFileStamp stamp = Save(bytes);
        c.change(stamp);
        reads = 0;
        readsFail = c.unreadable;
        EXPECT_EQ(kvFileStateSince(Path, stamp), c.state);
        EXPECT_EQ(reads, c.reads);
        // Bytes found the same are not read again.
        if (c.state == KVFileState::Unchanged) {
            reads = 0;
            EXPECT_EQ(kvFileStateSince(Path, stamp), KVFileState::Unchanged);
            EXPECT_EQ(reads, 0);
        }
    }
}

// A file read or saved has times that a write right after could leave as
// they are when the file system keeps them coarsely: such a stamp is racy,
// and only the bytes decide until the time is old enough. A save sets the
// file's time to the nanosecond, which a later write gives only by chance.
TEST_F(FileStamps, ARecentTimeIsDecidedByTheBytes)
{
    Save("bytes");
    const auto readStamp = [this] {
        QByteArray bytes;
        QString reason;
        KVFileStamp stamp;
        EXPECT_EQ(kvReadRegularFile(Path, 100, bytes, reason, &stamp), KVFileRefusal::None);
        stamp.Content = HashOf(bytes, bytes.size());
        return stamp;
    };
    KVFileStamp fresh = readStamp();
    EXPECT_TRUE(fresh.Racy) << "read right after it was written";
    EXPECT_EQ(kvFileStateSince(Path, fresh), KVFileState::Unchanged);
    EXPECT_EQ(reads, 1);

    KVFileStamp old = fresh;
    old.Modified -= 10 * qint64(1000000000);
    PutBack(Path, old);
    KVFileStamp settled = readStamp();
    EXPECT_FALSE(settled.Racy);
    reads = 0;
    EXPECT_EQ(kvFileStateSince(Path, settled), KVFileState::Unchanged);
    EXPECT_EQ(reads, 0);

    EXPECT_FALSE(Save("other bytes").Racy) << "this file system keeps nanoseconds";
}
