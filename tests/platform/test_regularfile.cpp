// Reading and saving what a user names: a read takes only a regular file and
// never more than its limit, whatever the path is; a save writes only to a
// regular file or a new name, through links to one, and leaves anything else
// as it was. Device nodes are made in the test's folder where the rights
// allow; the devices of the system are only ever read, through links.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <functional>

#include "regularfile.h"
#include "savefile.h"
#include "specialfiles.h"

namespace {

// Reads the whole file; a file that cannot be opened gives the marker "(missing)", so it never
// compares equal to expected bytes, not even to an empty file.
QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// True only when the open succeeds and every byte is written, so a failed step in a case's setup
// shows up in the assertion on its make function.
bool Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Each test gets a fresh temporary folder; SetUp stops the test at once if the folder could not be
// made, because every path below is built inside it.
class RegularFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Folder.isValid()); }
    // Joins a Latin-1 name under the folder; a name with a subfolder, such as "songs/b.kvp", needs
    // that subfolder made by the test itself.
    QString Path(const char* name) const { return Folder.filePath(QString::fromLatin1(name)); }
    QTemporaryDir Folder;
};

}  // namespace

TEST_F(RegularFile, AReadTakesOnlyARegularFileAndNoMoreThanItsLimit)
{
    // One row per kind of node: how to build it, the limit passed to the read, and the refusal,
    // reason text and bytes the read must give.
    struct Case {
        const char* name;
        const char* file;
        std::function<bool(const QString&)> make;  // false: the case cannot be made here
        qint64 limit;
        KVFileRefusal refusal;
        const char* reason;  // what the refusal says; empty for a read
        QByteArray bytes;    // what a read gives
    };
    // The largest 32-bit signed value, 2147483647; the sparse file of 1 << 31 = 2147483648 bytes
    // is one byte past it, so its refusal comes from its reported size alone.
    const qint64 projectLimit = 0x7FFFFFFF;
    const Case cases[] = {
        {"a file", "a.kvp", [](const QString& p) { return Write(p, "KVPR1234"); }, 100, KVFileRefusal::None, "",
         "KVPR1234"},
        {"an empty file", "empty.kvp", [](const QString& p) { return Write(p, ""); }, 100, KVFileRefusal::None, "",
         ""},
        {"a file at its limit", "full.kvp", [](const QString& p) { return Write(p, "12345"); }, 5,
         KVFileRefusal::None, "", "12345"},
        {"missing", "none.kvp", [](const QString&) { return true; }, 100, KVFileRefusal::CannotOpen,
         "No such file or directory", {}},
        {"a folder", "dir.kvp", [](const QString& p) { return QDir().mkdir(p); }, 100,
         KVFileRefusal::NotRegularFile, "not a regular file (a folder)", {}},
        {"a link that loops", "loop.kvp", MakeLoopingLink, 100, KVFileRefusal::CannotOpen,
         "Too many levels of symbolic links", {}},
        {"a named pipe without a writer", "pipe.kvp", MakeFifo, 100, KVFileRefusal::NotRegularFile,
         "not a regular file (a named pipe)", {}},
        {"a link to a named pipe", "topipe.mid",
         [&](const QString& p) { return MakeFifo(Path("other")) && MakeLink(Path("other"), p); }, 100,
         KVFileRefusal::NotRegularFile, "not a regular file (a named pipe)", {}},
        {"a link to the zero device", "zero.kvp",
         [](const QString& p) { return MakeLink(QStringLiteral("/dev/zero"), p); }, projectLimit,
         KVFileRefusal::NotRegularFile, "not a regular file (a character device)", {}},
        {"a link to the random device", "random.mid",
         [](const QString& p) { return MakeLink(QStringLiteral("/dev/urandom"), p); }, projectLimit,
         KVFileRefusal::NotRegularFile, "not a regular file (a character device)", {}},
        {"a 2 GB sparse file", "big.kvp", [](const QString& p) { return MakeSparseFile(p, qint64(1) << 31); },
         projectLimit, KVFileRefusal::TooLarge, "too large (more than 2147483647 bytes)", {}},
        {"a file one byte past its limit", "over.kvp", [](const QString& p) { return Write(p, "123456"); }, 5,
         KVFileRefusal::TooLarge, "too large (more than 5 bytes)", {}},
        // A file of the system's own that says it is empty and is not.
        {"a file whose size says less than it holds", "status",
         [](const QString& p) { return MakeLink(QStringLiteral("/proc/self/status"), p); }, 20,
         KVFileRefusal::TooLarge, "too large (more than 20 bytes)", {}},
    };
    // All cases share one folder, so each uses a name of its own; the link cases that need a
    // second node make it under another name through the fixture's Path.
    for (const Case& c : cases) {
        const QString path = Path(c.file);
        ASSERT_TRUE(c.make(path)) << c.name;
        // Starts non-empty so the comparison below proves that a refusal empties the output and a
        // read replaces it, rather than leaving what was there.
        QByteArray bytes("left over");
        QString reason;
        EXPECT_EQ(kvReadRegularFile(path, c.limit, bytes, reason), c.refusal) << c.name;
        EXPECT_EQ(reason, QString::fromLatin1(c.reason)) << c.name;
        EXPECT_EQ(bytes, c.bytes) << c.name;
        // The same test stands before an open for a reader of its own.
        QFile file;
        const KVFileRefusal opened = kvOpenRegularFile(file, path, reason);
        // The open takes no limit, so a case refused only as too large, such as the file one byte
        // past a limit of 5, must open; every other case must give the read's refusal.
        EXPECT_EQ(opened, c.refusal == KVFileRefusal::TooLarge ? KVFileRefusal::None : c.refusal) << c.name;
        // The file is open exactly when there was no refusal; a refused open must not leave a
        // descriptor behind.
        EXPECT_EQ(file.isOpen(), opened == KVFileRefusal::None) << c.name;
    }
}

TEST_F(RegularFile, AFileOpenedForItsReaderReadsAsText)
{
    const QString path = Path("lines.txt");
    ASSERT_TRUE(Write(path, "one\r\ntwo\n"));
    QFile file;
    QString reason;
    // The last argument asks for a text-mode open, so the CRLF line reads back as "one\n", the
    // same as the plain LF line.
    ASSERT_EQ(kvOpenRegularFile(file, path, reason, true), KVFileRefusal::None) << qPrintable(reason);
    EXPECT_EQ(file.readLine(), QByteArray("one\n"));
    EXPECT_EQ(file.readLine(), QByteArray("two\n"));
    EXPECT_TRUE(file.atEnd());
}

// What a save refuses stays as it was: the node itself, and where a link
// leads. Nothing is left beside it either.
TEST_F(RegularFile, ASaveOntoWhatIsNoRegularFileIsRefusedAndLeavesItAsItWas)
{
    struct Case {
        const char* name;
        const char* file;
        std::function<bool(const QString&)> make;
        const char* reason;
        const char* leadsTo;  // the node a link leads to, which must stay too
    };
    // Device nodes are made with MakeCharDevice, which can fail where the process lacks the
    // rights; the link cases make their target under a second name first.
    const Case cases[] = {
        {"a null device", "null.kvp", [](const QString& p) { return MakeCharDevice(p, 1, 3); },
         "not a regular file (a character device)", nullptr},
        {"a link to a full device", "full.mid",
         [&](const QString& p) { return MakeCharDevice(Path("fulldev"), 1, 7) && MakeLink(Path("fulldev"), p); },
         "not a regular file (a character device)", "fulldev"},
        {"a named pipe", "pipe.kvp", MakeFifo, "not a regular file (a named pipe)", nullptr},
        {"a link to a named pipe", "topipe.sco",
         [&](const QString& p) { return MakeFifo(Path("pipe")) && MakeLink(QStringLiteral("pipe"), p); },
         "not a regular file (a named pipe)", "pipe"},
        {"a link that loops", "loop.kvp", MakeLoopingLink, "Too many levels of symbolic links", nullptr},
        {"a folder", "dir.kvp", [](const QString& p) { return QDir().mkdir(p); }, "not a regular file (a folder)",
         nullptr},
    };
    for (const Case& c : cases) {
        const QString path = Path(c.file);
        // A failed make is accepted only with EPERM, which is taken as missing rights to make a
        // device node; the case is skipped with a note instead of failing.
        if (!c.make(path)) {
            EXPECT_EQ(errno, EPERM) << c.name;
            std::printf("skipped \"%s\": no rights to make a device node here\n", c.name);
            continue;
        }
        // The node, the node a link leads to, and the folder's listing are all recorded before any
        // save is tried, to be compared after both save files have refused.
        const NodeState before = NodeOf(path);
        const NodeState target = c.leadsTo ? NodeOf(Path(c.leadsTo)) : NodeState();
        // System and hidden entries are listed too, so a temporary file or node left beside the
        // target would show as a difference.
        const QStringList entries = QDir(Folder.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden);
        QString reason;
        EXPECT_FALSE(kvCheckSaveTarget(path, reason)) << c.name;
        EXPECT_EQ(reason, QString::fromLatin1(c.reason)) << c.name;
        {
            QSaveFile file(path);
            // Cleared before each call so the expected reason must come from that call and not
            // linger from the check before it.
            reason.clear();
            EXPECT_FALSE(kvOpenSaveFile(file, reason)) << c.name;
            EXPECT_EQ(reason, QString::fromLatin1(c.reason)) << c.name;
            EXPECT_FALSE(file.isOpen()) << c.name;
        }
        {
            KVSaveFile file(path);
            reason.clear();
            EXPECT_FALSE(kvOpenSaveFile(file, reason)) << c.name;
            EXPECT_EQ(reason, QString::fromLatin1(c.reason)) << c.name;
            // A handle of -1 shows that no descriptor was opened.
            EXPECT_EQ(file.handle(), -1) << c.name;
        }
        EXPECT_TRUE(NodeOf(path) == before) << c.name;
        if (c.leadsTo) {
            EXPECT_TRUE(NodeOf(Path(c.leadsTo)) == target) << c.name;
        }
        EXPECT_EQ(QDir(Folder.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden), entries) << c.name;
    }
}

// A link to a regular file stays a link, and its file gets the new bytes;
// a new name, or a link to one, gets a new file.
TEST_F(RegularFile, ASaveGoesThroughALinkToARegularFileAndMakesANewName)
{
    struct Case {
        const char* name;
        const char* file;
        std::function<bool(const QString&)> make;
        const char* written;  // the file that gets the bytes
    };
    // The first link's target is relative and resolves against the link's folder; the two-link
    // chain uses absolute paths; the last link leads to a name that does not exist yet, so the
    // save must create it.
    const Case cases[] = {
        {"a file", "a.kvp", [](const QString& p) { return Write(p, "old"); }, "a.kvp"},
        {"a new name", "new.kvp", [](const QString&) { return true; }, "new.kvp"},
        {"a link to a file", "link.kvp",
         [&](const QString& p) { return Write(Path("songs/b.kvp"), "old") && MakeLink(QStringLiteral("songs/b.kvp"), p); },
         "songs/b.kvp"},
        {"a link to a link to a file", "link2.kvp",
         [&](const QString& p) {
             return Write(Path("songs/c.kvp"), "old") && MakeLink(Path("songs/c.kvp"), Path("songs/c-link")) &&
                    MakeLink(Path("songs/c-link"), p);
         },
         "songs/c.kvp"},
        {"a link to a new name", "dangling.kvp",
         [&](const QString& p) { return MakeLink(QStringLiteral("songs/d.kvp"), p); }, "songs/d.kvp"},
    };
    // The commit runs only when the open succeeded; both save file kinds are driven the same way
    // so one table covers both.
    const auto withQSaveFile = [](const QString& path, QString& reason) {
        QSaveFile file(path);
        return kvOpenSaveFile(file, reason) && kvCommitSaveFile(file, "new bytes", reason);
    };
    const auto withKVSaveFile = [](const QString& path, QString& reason) {
        KVSaveFile file(path);
        return kvOpenSaveFile(file, reason) && kvCommitSaveFile(file, "new bytes", reason);
    };
    for (const auto& save : {std::function<bool(const QString&, QString&)>(withQSaveFile),
                             std::function<bool(const QString&, QString&)>(withKVSaveFile)}) {
        // The songs folder is emptied and remade, and every case's name removed, so the second
        // save file kind starts from the same state; otherwise "a new name" would find a file and
        // the dangling link would lead to one.
        ASSERT_TRUE(QDir(Path("songs")).removeRecursively() && QDir(Folder.path()).mkdir(QStringLiteral("songs")));
        for (const Case& c : cases)
            QFile::remove(Path(c.file));
        for (const Case& c : cases) {
            const QString path = Path(c.file);
            ASSERT_TRUE(c.make(path)) << c.name;
            const NodeState before = NodeOf(path);
            // A case counts as a link when the recorded mode says so; those must be the same node
            // after the save.
            const bool link = S_ISLNK(before.Mode);
            QString reason;
            EXPECT_TRUE(save(path, reason)) << c.name << ": " << qPrintable(reason);
            // The bytes are checked at the end of the chain, not through the link, so a save that
            // replaced the link with a file would fail here or in the check below.
            EXPECT_EQ(Contents(Path(c.written)), QByteArray("new bytes")) << c.name;
            if (link) {
                EXPECT_TRUE(NodeOf(path) == before) << c.name << ": the link stays a link";
            }
        }
    }
}
