// Drum kit files: the list of a program's kits, the names a kit gives its
// notes, kits that are no kits refused with a message, and the General MIDI
// kit the build ships beside the program.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "drumkit.h"
#include "kvtestpaths.h"

using namespace kvpatterns;

namespace {

// Fixture that gives each test a fresh temporary directory as the program folder, so kits live in
// its plugins/drumkits subfolder and nothing carries over between tests.
class DrumKits : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stopping here when the temporary directory could not be made keeps the kit lookup from
        // ever pointing at an empty path.
        ASSERT_TRUE(Program.isValid());
        SetDrumKitProgramFolder(Program.path());
    }
    // Clearing the folder after each test keeps a later test from reading the deleted temporary
    // directory through the global setting.
    void TearDown() override { SetDrumKitProgramFolder(QString()); }
    // Only builds the path; the folder exists only once Write or a case creates it, so tests can
    // also check behaviour with no folder at all.
    QString Kits() const { return QDir(Program.path()).filePath(QStringLiteral("plugins/drumkits")); }
    void Write(const QString& name, const QByteArray& bytes)
    {
        QDir().mkpath(Kits());
        QFile file(QDir(Kits()).filePath(name));
        // A fatal assertion in this void helper returns from the helper only, not from the calling
        // test.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The QFile closes when it goes out of scope, so the bytes are on disk before the kit is
        // read.
        file.write(bytes);
    }
    QTemporaryDir Program;
};

}  // namespace

TEST_F(DrumKits, TheListHoldsTheKitFilesSortedAndTheFolderIsFoundWhateverItsCase)
{
    EXPECT_TRUE(DrumKitFiles().isEmpty());  // no folder yet
    Write(QStringLiteral("b.kit"), "");
    Write(QStringLiteral("GMMidiDrum.kit"), "");
    Write(QStringLiteral("a.KIT"), "");
    Write(QStringLiteral("notes.txt"), "");
    // A folder named like a kit and a .txt file must stay out of the list, while ".KIT" counts
    // despite its case.
    QDir(Kits()).mkdir(QStringLiteral("folder.kit"));
    // The order compares character codes, so uppercase comes first: "G" sorts before "a", which
    // sorts before "b".
    EXPECT_EQ(DrumKitFiles(), (QStringList{"GMMidiDrum.kit", "a.KIT", "b.kit"}));
}

TEST_F(DrumKits, LineINamesNoteIAndMissingLinesLeaveNamesEmpty)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        // Only these notes are checked; the other names are left unchecked.
        std::vector<std::pair<int, const char*>> names;  // note, name
    };
    // A "\r\n" ending is stripped and a blank line leaves its note empty. With 200 lines, the
    // lines past the last note are dropped, and note 126 still takes the 127th line's "x".
    const Case cases[] = {
        {"three lines", "Zero\nOne\nTwo\n", {{0, "Zero"}, {1, "One"}, {2, "Two"}, {3, ""}, {126, ""}}},
        {"Windows line ends", "Zero\r\n\r\nTwo", {{0, "Zero"}, {1, ""}, {2, "Two"}}},
        {"an empty file", "", {{0, ""}, {126, ""}}},
        {"more lines than notes", QByteArray("x\n").repeated(200), {{126, "x"}}},
        {"Latin-1 text", "Caj\xf3n\n", {{0, "Caj\xc3\xb3n"}}},
    };
    for (const Case& c : cases) {
        // Every case rewrites the same file; WriteOnly truncates it, so a shorter case never keeps
        // the tail of a longer one.
        Write(QStringLiteral("k.kit"), c.bytes);
        const TDrumKitNames kit = ReadDrumKit(QStringLiteral("k.kit"));
        ASSERT_TRUE(kit.Read) << c.name;
        EXPECT_TRUE(kit.Error.isEmpty()) << c.name;
        // A successful read always gives exactly kDrumNoteCount names, even from an empty file, so
        // indexing up to note 126 stays in range.
        ASSERT_EQ(kit.Names.size(), kDrumNoteCount) << c.name;
        for (const auto& [note, name] : c.names)
            EXPECT_EQ(kit.Names[note], QString::fromUtf8(name)) << c.name << " note " << note;
    }
}

TEST_F(DrumKits, AFileThatIsNoKitIsRefusedWithAMessage)
{
    struct Case {
        const char* name;
        QString file;
        // Builds the filesystem state for its case. The state persists into later cases, so "no
        // folder" has to run first.
        std::function<void()> make;
        const char* error;  // empty: read nothing, say nothing
    };
    const Case cases[] = {
        {"no folder", QStringLiteral("GMMidiDrum.kit"), [] {}, ""},
        {"no file", QStringLiteral("GMMidiDrum.kit"), [this] { QDir().mkpath(Kits()); }, ""},
        {"larger than a megabyte", QStringLiteral("big.kit"),
         [this] { Write(QStringLiteral("big.kit"), QByteArray(kMaxDrumKitSize + 1, 'a')); },
         "The drum kit \"big.kit\" is larger than 1 MB and is not used."},
        {"binary bytes", QStringLiteral("bin.kit"),
         [this] { Write(QStringLiteral("bin.kit"), QByteArray("Kick\0\x01\x02", 7)); },
         "The drum kit \"bin.kit\" is not a text file and is not used."},
        {"a folder", QStringLiteral("dir.kit"), [this] { QDir().mkpath(QDir(Kits()).filePath("dir.kit")); },
         "The drum kit \"dir.kit\" is not a file and is not used."},
        // Reading a pipe would wait for a writer for ever.
        {"a pipe", QStringLiteral("pipe.kit"),
         [this] {
             QDir().mkpath(Kits());
             // mkfifo makes a named pipe with owner read/write; a failed assertion here returns
             // only from the lambda.
             ASSERT_EQ(mkfifo(QFile::encodeName(QDir(Kits()).filePath("pipe.kit")).constData(), 0600), 0);
         },
         "The drum kit \"pipe.kit\" is not a file and is not used."},
    };
    for (const Case& c : cases) {
        c.make();
        const TDrumKitNames kit = ReadDrumKit(c.file);
        EXPECT_FALSE(kit.Read) << c.name;
        // A refused kit returns no names at all, unlike an empty but readable kit, which returns a
        // full list of empty names.
        EXPECT_TRUE(kit.Names.isEmpty()) << c.name;
        EXPECT_EQ(kit.Error, QString::fromLatin1(c.error)) << c.name;
    }
}

// A plain test without the fixture: it points the program folder at the build's binary directory
// and checks the kit placed there.
TEST(ShippedDrumKit, TheBuildPutsTheGeneralMidiNamesBesideTheProgram)
{
    SetDrumKitProgramFolder(QStringLiteral(KV_BIN_DIR));
    EXPECT_TRUE(DrumKitFiles().contains(QStringLiteral("GMMidiDrum.kit")));
    const TDrumKitNames kit = ReadDrumKit(QString::fromLatin1(kDefaultDrumKit));
    // The global folder is reset before any assertion can stop the test, so it never stays
    // pointing at the build directory.
    SetDrumKitProgramFolder(QString());
    ASSERT_TRUE(kit.Read);
    // Notes 34 and 82 sit just outside the named range 35..81 and must stay empty.
    const std::pair<int, const char*> names[] = {
        {34, ""},           {35, "Acoustic Bass Drum"}, {36, "Bass Drum 1"},   {38, "Acoustic Snare"},
        {42, "Closed Hi-Hat"}, {49, "Crash Cymbal 1"}, {56, "Cowbell"},      {60, "Hi Bongo"},
        {69, "Cabasa"},     {75, "Claves"},             {81, "Open Triangle"}, {82, ""},
    };
    for (const auto& [note, name] : names)
        EXPECT_EQ(kit.Names[note], QLatin1String(name)) << note;
    for (int note = 35; note <= 81; ++note)
        EXPECT_FALSE(kit.Names[note].isEmpty()) << note;
}
