// Whole files through a save file: every byte reaches the disk or the old
// file stays, with the system's reason; the file keeps its rights and its
// links; what an interrupted save left beside its target goes at the next
// save of that name, and nothing else does. Short writes are made by a limit
// on the size of the files the test writes.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "filesizelimit.h"
#include "savefile.h"

namespace {

QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// Both kinds of save file the writers use.
template <class File>
bool SaveWith(const QString& path, const QByteArray& bytes, QString& reason)
{
    File file(path);
    return kvOpenSaveFile(file, reason) && kvCommitSaveFile(file, bytes, reason);
}
using SaveFunction = bool (*)(const QString&, const QByteArray&, QString&);
const std::pair<const char*, SaveFunction> kSaveFiles[] = {{"KVSaveFile", &SaveWith<KVSaveFile>},
                                                           {"QSaveFile", &SaveWith<QSaveFile>}};

void Put(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The id of a process that has ended.
qint64 EndedProcess()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

}  // namespace

TEST(SaveFile, AShortWriteKeepsTheOldFileAndSaysWhy)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("song.bin"));
    struct Case {
        const char* name;
        int size;
        bool written;
    };
    // Below QFile's 16 KiB buffer a plain QSaveFile would put the cut-off
    // file in place; above it, it would notice.
    const Case cases[] = {
        {"fits", 4000, true}, {"small, past the limit", 6000, false}, {"large, past the limit", 40000, false},
    };
    for (const auto& [kind, save] : kSaveFiles)
        for (const Case& c : cases) {
            SCOPED_TRACE(kind);
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old");
            old.close();
            const QByteArray bytes(c.size, 'x');
            QString reason;
            bool written = false;
            {
                FileSizeLimit limit(4096);
                ASSERT_TRUE(limit.IsSet());
                written = save(path, bytes, reason);
            }
            EXPECT_EQ(written, c.written) << c.name;
            EXPECT_EQ(Contents(path), c.written ? bytes : QByteArray("old")) << c.name;
            EXPECT_EQ(reason, c.written ? QString() : QStringLiteral("File too large")) << c.name;
            EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                      QStringList{QStringLiteral("song.bin")})
                << c.name << ": no temporary file stays";
        }
}

// A saved file keeps the rights the old one had; a new one gets what the
// process's mask gives; a link is saved through and stays a link.
TEST(SaveFile, TheFileKeepsItsRightsAndItsLinks)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("song.kvp"));
    const QString link = folder.filePath(QStringLiteral("link.kvp"));
    Put(path, "old");
    const auto rights = [](const QString& file) {
        struct stat info;
        return stat(QFile::encodeName(file).constData(), &info) == 0 ? info.st_mode & 07777 : 0u;
    };
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0604), 0);
    ASSERT_TRUE(QFile::link(path, link));
    QString reason;
    ASSERT_TRUE(SaveWith<KVSaveFile>(link, "new", reason)) << reason.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(Contents(path), QByteArray("new"));
    EXPECT_EQ(rights(path), 0604u);

    const mode_t mask = umask(027);
    const QString fresh = folder.filePath(QStringLiteral("new.kvp"));
    const bool saved = SaveWith<KVSaveFile>(fresh, "new", reason);
    umask(mask);
    ASSERT_TRUE(saved) << reason.toStdString();
    EXPECT_EQ(rights(fresh), 0640u);
}

// A save killed while it writes leaves nothing beside its target: the file
// has no name until it is complete.
TEST(SaveFile, ASaveKilledWhileItWritesLeavesNothing)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("song.kvp"));
    Put(path, "old");
    const pid_t child = fork();
    if (child == 0) {
        KVSaveFile file(path);
        QString reason;
        if (kvOpenSaveFile(file, reason) && kvWriteSaveFile(file, QByteArray(1 << 20, 'x'), reason))
            kill(getpid(), SIGKILL);
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child wrote and was killed";
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("song.kvp")});
    EXPECT_EQ(Contents(path), QByteArray("old"));
}

// What an interrupted save of the name left (a save killed between giving
// the complete file its temporary name and putting it in place, or on a
// file system where the file is named from the start) goes at the next save
// of that name. Only regular files of exactly that naming go, and only those
// of a save that has ended: a user's own files, those of other names and
// the file of a program saving now stay.
TEST(SaveFile, TheNextSaveOfANameRemovesWhatAnInterruptedSaveLeft)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDir dir(folder.path());
    const QString ended = QString::number(EndedProcess());
    const QString own = QString::number(qint64(getpid()));
    const QString running = QString::number(qint64(getppid()));
    Put(dir.filePath(QStringLiteral("song.kvp")), "old");
    const QStringList removed{
        QStringLiteral("song.kvp.kvsave-%1-Ab3dE9").arg(ended),
        QStringLiteral("song.kvp.kvsave-%1-zzzzzz").arg(own),
    };
    const QStringList kept{
        QStringLiteral("song.kvp.kvsave-%1-abcdef").arg(running),  // a save going on
        QStringLiteral("song.kvp.backup"),
        QStringLiteral("song.kvp.AbCdEf"),
        QStringLiteral("song.kvp.kvsave-%1-abc").arg(ended),
        QStringLiteral("song.kvp.kvsave-%1-abcdefg").arg(ended),
        QStringLiteral("song.kvp.kvsave--abcdef"),
        QStringLiteral("song.kvp.kvsave-99999999999999999999-abcdef"),
        QStringLiteral("song.kvp.kvsave-%1x-abcdef").arg(ended),
        QStringLiteral("song.kvp.kvsave-%1-abc.ef").arg(ended),
        QStringLiteral("other.kvp.kvsave-%1-abcdef").arg(ended),
        QStringLiteral("my song.kvp.kvsave-%1-abcdef").arg(ended),
    };
    for (const QString& name : removed + kept)
        Put(dir.filePath(name), "left");
    const QString folderLike = QStringLiteral("song.kvp.kvsave-%1-Folder").arg(ended);
    const QString linkLike = QStringLiteral("song.kvp.kvsave-%1-Linked").arg(ended);
    ASSERT_TRUE(dir.mkdir(folderLike));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("song.kvp.backup")), dir.filePath(linkLike)));

    QString reason;
    ASSERT_TRUE(SaveWith<KVSaveFile>(dir.filePath(QStringLiteral("song.kvp")), "new", reason)) << reason.toStdString();
    QStringList expected = kept;
    expected << QStringLiteral("song.kvp") << folderLike << linkLike;
    expected.sort();
    EXPECT_EQ(dir.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              expected);
    EXPECT_EQ(Contents(dir.filePath(QStringLiteral("song.kvp"))), QByteArray("new"));
    for (const QString& name : kept)
        EXPECT_EQ(Contents(dir.filePath(name)), QByteArray("left")) << name.toStdString();
}

// A name as long as the folder takes (255 bytes here) is made by its first
// save, which gives the new file its name at once; every later save goes
// through a temporary name, which fits wherever the target's name fits: its
// start is the target's name cut between characters and a digest of the
// whole name. What such a save left goes at the next save; a file with the
// name cut elsewhere, or cut without the digest, stays, as does what a save
// of another name cut to the same start left (a score's beside its
// orchestra's: one's clean-up took the other's file being written).
TEST(SaveFile, ANameThatCanBeSavedOnceCanBeSavedAgain)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QDir dir(folder.path());
    const QString ended = QString::number(EndedProcess());
    struct Case {
        const char* name;
        QString file;
    } cases[] = {
        {"236 characters", QString(232, QLatin1Char('a')) + QStringLiteral(".kvp")},
        {"250 characters", QString(246, QLatin1Char('b')) + QStringLiteral(".kvp")},
        {"255 characters", QString(251, QLatin1Char('c')) + QStringLiteral(".kvp")},
        // 2 bytes a letter: a cut between the two bytes of one would make a
        // name no text can hold.
        {"255 bytes of two-byte letters", QString(124, QChar(0xE9)) + QStringLiteral("xyz.kvp")},
    };
    const QString suffix = QStringLiteral(".kvsave-%1-Ab3dE9").arg(ended);
    // The file name cut until it fits with `tail` after it.
    const auto cut = [](QString name, const QString& tail) {
        while (QFile::encodeName(name + tail).size() > 255)
            name.chop(1);
        return name;
    };
    const auto digest = [](const QString& name) {
        return QLatin1Char('~') + QString::fromLatin1(
                                      QCryptographicHash::hash(QFile::encodeName(name), QCryptographicHash::Sha1)
                                          .toHex()
                                          .left(8));
    };
    // What a save of `name` killed while in place left.
    const auto leftBy = [&](const QString& name) {
        return QFile::encodeName(name + suffix).size() <= 255 ? name + suffix
                                                              : cut(name, digest(name) + suffix) + digest(name) + suffix;
    };
    for (const Case& c : cases) {
        ASSERT_LE(QFile::encodeName(c.file).size(), 255) << c.name;
        const QString path = dir.filePath(c.file);
        const QString left = leftBy(c.file);
        // The same name with another extension: cut to the same start.
        const QString sibling = c.file.left(c.file.size() - 4) + QStringLiteral(".mid");
        QStringList kept{leftBy(sibling)};
        if (left != c.file + suffix) {
            const QString stem = cut(c.file, digest(c.file) + suffix);
            kept << stem.left(stem.size() - 1) + digest(c.file) + suffix  // cut one letter shorter
                 << cut(c.file, suffix) + suffix;                          // cut without the digest
        }
        Put(dir.filePath(left), "left");
        for (const QString& name : kept)
            Put(dir.filePath(name), "not ours");
        EXPECT_TRUE(KVSaveFile::IsTemporaryName(c.file, left)) << c.name;
        for (const QString& name : kept)
            EXPECT_FALSE(KVSaveFile::IsTemporaryName(c.file, name)) << c.name << ": " << name.toStdString();
        EXPECT_FALSE(KVSaveFile::IsTemporaryName(sibling, left)) << c.name;
        for (const char* bytes : {"first", "second", "third"}) {
            QString reason;
            EXPECT_TRUE(SaveWith<KVSaveFile>(path, bytes, reason)) << c.name << ", " << bytes << ": "
                                                                   << reason.toStdString();
            EXPECT_EQ(Contents(path), QByteArray(bytes)) << c.name;
        }
        QStringList expected = kept;
        expected << c.file;
        expected.sort();
        EXPECT_EQ(dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), expected)
            << c.name;
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
            dir.remove(name);
    }
}

// In a folder of short names a temporary name keeps what fits of it: fewer
// digits of the digest after "~" (down to none), then nothing of the
// target's name, then fewer random letters (down to one; below that no save
// over an old file can be made there). A save's clean-up takes each such
// name for its own only in a folder of that longest name: the same name with
// another count of digits or letters, another target's digest or a piece
// of the target's name is not its own.
TEST(SaveFile, AFolderOfShortNamesKeepsWhatFitsOfTheTemporaryName)
{
    const QString pid = QString::number(EndedProcess());
    const QString tag = QStringLiteral(".kvsave-") + pid + QLatin1Char('-');
    const QString suffix = tag + QStringLiteral("Ab3dE9");
    // ".kvsave-", the process number, "-" and six letters.
    const int full = int(suffix.size());
    const QString target = QStringLiteral("ab.sco");
    const auto digest = [](const QString& name, int digits) {
        return QString::fromLatin1(
            QCryptographicHash::hash(QFile::encodeName(name), QCryptographicHash::Sha1).toHex().left(digits));
    };
    ASSERT_NE(digest(target, 1), digest(QStringLiteral("ab.orc"), 1)) << "the sibling's digest differs at once";
    struct Case {
        const char* name;
        int room;  // the folder's longest name less the full suffix
        QString own;
        QStringList others;
    };
    const Case cases[] = {
        {"the whole name fits", 6, target + suffix,
         {QLatin1Char('~') + digest(target, 5) + suffix, QStringLiteral("ab.sc~") + suffix}},
        {"a digest of four digits", 5, QLatin1Char('~') + digest(target, 4) + suffix,
         {QLatin1Char('~') + digest(QStringLiteral("ab.orc"), 4) + suffix, QLatin1Char('~') + digest(target, 3) + suffix,
          QStringLiteral("a~") + digest(target, 3) + suffix, QStringLiteral("ab.sc") + suffix, suffix}},
        {"no digits", 1, QLatin1Char('~') + suffix,
         {suffix, QLatin1Char('~') + digest(target, 1) + suffix, QStringLiteral("a") + suffix}},
        {"nothing of the name", 0, suffix, {QLatin1Char('~') + suffix, tag + QStringLiteral("Ab3dE")}},
        {"three letters", -3, tag + QStringLiteral("Ab3"),
         {tag + QStringLiteral("Ab"), suffix, QStringLiteral("a") + tag + QStringLiteral("Ab"),
          QStringLiteral("~") + tag + QStringLiteral("Ab")}},
        {"one letter", -5, tag + QStringLiteral("A"), {tag + QStringLiteral("Ab"), QStringLiteral("~") + tag}},
        {"not one letter", -6, QString(), {tag, tag + QStringLiteral("A")}},
    };
    for (const Case& c : cases) {
        const int nameMax = full + c.room;
        if (!c.own.isEmpty()) {
            EXPECT_EQ(QFile::encodeName(c.own).size(), nameMax) << c.name;
            qint64 found = 0;
            EXPECT_TRUE(KVSaveFile::IsTemporaryName(target, c.own, &found, nameMax)) << c.name;
            EXPECT_EQ(found, pid.toLongLong()) << c.name;
            if (c.room < int(target.size())) {
                EXPECT_FALSE(KVSaveFile::IsTemporaryName(target, c.own, nullptr, nameMax + 1))
                    << c.name << ": a folder of longer names";
            }
        }
        for (const QString& other : c.others)
            EXPECT_FALSE(KVSaveFile::IsTemporaryName(target, other, nullptr, nameMax))
                << c.name << ": " << other.toStdString();
    }
}

TEST(SaveFile, AFileThatCannotBeMadeSaysWhy)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const auto& [kind, save] : kSaveFiles) {
        QString reason;
        EXPECT_FALSE(save(folder.filePath(QStringLiteral("no/such/folder/song.bin")), "new", reason)) << kind;
        EXPECT_EQ(reason, QStringLiteral("No such file or directory")) << kind;
    }
}
