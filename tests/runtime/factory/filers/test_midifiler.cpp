// Standard MIDI files: imports into a tempo track and note tracks (the real
// note track module), the order and times of an export, damaged files, and
// a written file rendered by fluidsynth.
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <memory>
#include <vector>

#include "filerworld.h"
#include "meiterator.h"
#include "midifiler.h"
#include "musiccontainer.h"
#include "smffile.h"

namespace {

QString fixture(const char* name) { return QStringLiteral(KV_TEST_DATA "/") + QString::fromLatin1(name); }

// "time+duration:pitch" of every note of a track, in list order.
QString NotesOf(TAbstrMusicObject* node)
{
    TAbstrParameters* parms = node ? node->GetParameters() : nullptr;
    if (!parms)
        return QStringLiteral("no object");
    std::unique_ptr<TMEIterator> it(parms->GetTMEventEnumerator());
    QStringList notes;
    for (TMEvent* e = it ? it->First() : nullptr; e; e = it->Next()) {
        QVariant pitch;
        parms->GetTMEPropertyValue(e, QStringLiteral("Pitch"), pitch);
        notes << QStringLiteral("%1+%2:%3").arg(e->Time).arg(e->Duration).arg(pitch.toInt());
    }
    return notes.join(QLatin1Char(' '));
}

TAbstrMusicObject* ChildOf(TAbstrMusicObject* node, int index)
{
    auto* container = dynamic_cast<TMusicContainer*>(node);
    return container ? container->GetChild(index) : nullptr;
}

int ChildCount(TAbstrMusicObject* node)
{
    auto* container = dynamic_cast<TMusicContainer*>(node);
    return container ? container->GetChildCount() : -1;
}

int InstrumentSetting(TAbstrMusicObject* node, const char* name)
{
    TAbstrInstrument* instrument = node && node->GetParameters() ? node->GetParameters()->GetInstrument() : nullptr;
    return instrument ? instrument->GetAttributeValue(QString::fromLatin1(name), -99) : -100;
}

// The names of the file's tracks in file order (the name meta event at the
// start of each MTrk chunk).
QStringList TrackNames(const QByteArray& file)
{
    QStringList names;
    int pos = 14;
    while (pos + 8 <= file.size()) {
        const auto* p = reinterpret_cast<const uint8_t*>(file.constData() + pos);
        const int length = int(uint32_t(p[4]) << 24 | uint32_t(p[5]) << 16 | uint32_t(p[6]) << 8 | p[7]);
        const QByteArray data = file.mid(pos + 8, length);
        if (data.startsWith(QByteArray("\x00\xFF\x03", 3)))
            names << QString::fromUtf8(data.mid(4, uint8_t(data[3])));
        else
            names << QString();
        pos += 8 + length;
    }
    return names;
}

// The bodies of the file's MTrk chunks, in file order.
QList<QByteArray> TrackBodies(const QByteArray& file)
{
    QList<QByteArray> bodies;
    int pos = 14;
    while (pos + 8 <= file.size()) {
        const auto* p = reinterpret_cast<const uint8_t*>(file.constData() + pos);
        const int length = int(uint32_t(p[4]) << 24 | uint32_t(p[5]) << 16 | uint32_t(p[6]) << 8 | p[7]);
        bodies << file.mid(pos + 8, length);
        pos += 8 + length;
    }
    return bodies;
}

// A file of the header's six bytes (format, track count, division, as hex)
// and one MTrk chunk per body given as hex, its length counted here.
QByteArray SmfBytes(const char* header, std::initializer_list<const char*> bodies)
{
    QByteArray file = Hex("'MThd' 00000006") + Hex(header);
    for (const char* body : bodies) {
        const QByteArray bytes = Hex(body);
        file += "MTrk";
        for (int shift = 24; shift >= 0; shift -= 8)
            file += char(bytes.size() >> shift);
        file += bytes;
    }
    return file;
}

class MidiFilerTest : public FilerTest {
protected:
    TAbstrMusicObject* Open(const QString& path)
    {
        TAbstrMusicObject* root = Factory->OpenFile(path);
        return root;
    }
    // fluidsynth renders the file without complaint (skipped without it).
    void ExpectRendered(const QString& midi)
    {
        const QString fluidsynth = QStandardPaths::findExecutable(QStringLiteral("fluidsynth"));
        const QString font = QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2");
        if (fluidsynth.isEmpty() || !QFile::exists(font))
            GTEST_SKIP() << "fluidsynth or its sound font is missing";
        const QString wave = midi + QStringLiteral(".wav");
        int code = 0;
        QString errors;
        ASSERT_TRUE(RunProgram(fluidsynth, {QStringLiteral("-ni"), QStringLiteral("-F"), wave, font, midi}, code,
                               errors));
        EXPECT_EQ(code, 0) << qPrintable(midi);
        EXPECT_FALSE(errors.contains(QLatin1String("error"), Qt::CaseInsensitive)) << qPrintable(errors);
        EXPECT_GT(QFileInfo(wave).size(), 44) << qPrintable(midi);
    }
};

// Three tracks at 480 ticks a quarter: a tempo map, a piano track with its
// program and a note, and a track of one note ended by a Note On of velocity
// 0 under running status.
//   MThd 00000006 0001 0003 01E0
//   MTrk 00000013 00FF5103 07A120 8740FF5103 0927C0 00FF2F00
//   MTrk 00000019 00FF0305"Piano" 00C005 00903C64 8360803C40 00FF2F00
//   MTrk 0000000D 8170914050 83604000 00FF2F00
const char* const threeTracks =
    "'MThd' 00000006 0001 0003 01E0"
    "'MTrk' 00000013 00FF5103 07A120 8740FF5103 0927C0 00FF2F00"
    "'MTrk' 00000019 00FF0305 'Piano' 00C005 00903C64 8360803C40 00FF2F00"
    "'MTrk' 0000000D 8170914050 83604000 00FF2F00";

TEST_F(MidiFilerTest, ThreeTracksBecomeATempoTrackAndTwoNoteTracksAtTheSystemsTicks)
{
    const QString path = Path(QStringLiteral("three.mid"));
    ASSERT_TRUE(WriteFile(path, Hex(threeTracks)));
    TAbstrMusicObject* root = Open(path);
    ASSERT_TRUE(root) << qPrintable(Sink.Messages.join(QLatin1Char('|')));
    EXPECT_TRUE(Sink.Messages.isEmpty()) << qPrintable(Sink.Messages.join(QLatin1Char('|')));
    EXPECT_EQ(root->GetName(), QStringLiteral("three.mid"));
    EXPECT_TRUE(root->GetFileName().isEmpty()) << "imported: Save asks for a project, the MIDI file stays";
    ASSERT_EQ(ChildCount(root), 3);

    TAbstrMusicObject* tempo = ChildOf(root, 0);
    EXPECT_EQ(tempo->GetName(), QStringLiteral("Tempo Track"));
    EXPECT_EQ(kvTypeIdText(tempo->GetParameters()->GetParmTypeID()), QStringLiteral("TMPO"));
    // The tempo map keeps its tempos, at 240 ticks a quarter.
    EXPECT_EQ(AttributeOf(tempo, "Midi"), QStringLiteral("0 0 7 161 32\n480 0 9 39 192\nend"));
    // The composition is handed the map too, for its meter and key.
    EXPECT_EQ(AttributeOf(root, "Midi"), QStringLiteral("0 0 7 161 32\n480 0 9 39 192\nend"));

    TAbstrMusicObject* piano = ChildOf(root, 1);
    EXPECT_EQ(piano->GetName(), QStringLiteral("Piano"));
    EXPECT_EQ(NotesOf(piano), QStringLiteral("0+240:60"));
    EXPECT_EQ(InstrumentSetting(piano, "Patch"), 5);
    EXPECT_EQ(InstrumentSetting(piano, "Channel"), 0);

    TAbstrMusicObject* third = ChildOf(root, 2);
    EXPECT_EQ(NotesOf(third), QStringLiteral("120+240:64"));
    // No program in the file: the track sends none.
    EXPECT_EQ(InstrumentSetting(third, "Patch"), -1);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ChildOf(root, i)->GetParameters()->GetCompositionMode(), TAbstrParameters::cmOff) << i;
}

// Files whose tracks name no program or hold several parts, imported and
// exported: every note keeps its channel and program. Tracks without a
// program change play on the channel of their notes (a General MIDI drum
// track on channel 10, two tracks on channels 4 and 5), and no program is
// invented for them; a format-0 file of three parts in its one track (a
// violin on channel 1 with program 40, a bass on channel 2 with program 32, a
// hi-hat on channel 10) gives a note track per part.
TEST_F(MidiFilerTest, EveryNoteComesBackOnItsOwnChannelAndProgram)
{
    struct Part {
        const char* name;
        int channel, patch;
        const char* notes;
        const char* written;  // the exported track's body
    };
    struct Case {
        const char* file;
        QByteArray bytes;
        std::vector<Part> parts;
    };
    // Each exported track: its name, its program change when it has one and
    // the four controllers of its instrument at 0 on its channel (the files
    // set none: volume 100 and pan 64, as a General MIDI player starts a
    // channel, no reverb and no chorus), then each note's on, and at its end
    // its key pressure and its off.
    const Case cases[] = {
        {"drums.mid",
         SmfBytes("0001 0004 00F0", {"00FF5103 07A120 00FF2F00",
                                     "00FF0305 'Drums' 00992A50 78892A00 00992464 78892400 00FF2F00",
                                     "00FF0304 'Four' 00933C64 8170833C00 00FF2F00",
                                     "00FF0304 'Five' 00944060 8170844000 00FF2F00"}),
         {{"Drums", 9, -1, "0+120:42 120+120:36",
           "00FF0305 'Drums' 00B90764 00B90A40 00B95B00 00B95D00 00992A50"
           "78A92A40 00892A50 00992464 78A92440 00892464 00FF2F00"},
          {"Four", 3, -1, "0+240:60",
           "00FF0304 'Four' 00B30764 00B30A40 00B35B00 00B35D00 00933C64 8170A33C40 00833C64 00FF2F00"},
          {"Five", 4, -1, "0+240:64",
           "00FF0304 'Five' 00B40764 00B40A40 00B45B00 00B45D00 00944060 8170A44040 00844060 00FF2F00"}}},
        {"trio.mid",
         SmfBytes("0000 0001 00F0", {"00FF0304 'Trio' 00C028 00C120 00904C50 00912860 00992A40"
                                     "78992A00 78804C00 00812800 00FF2F00"}),
         {{"Trio", 0, 40, "0+240:76",
           "00FF0304 'Trio' 00C028 00B00764 00B00A40 00B05B00 00B05D00 00904C50 8170A04C40 00804C50 00FF2F00"},
          {"Trio", 1, 32, "0+240:40",
           "00FF0304 'Trio' 00C120 00B10764 00B10A40 00B15B00 00B15D00 00912860 8170A12840 00812860 00FF2F00"},
          {"Trio", 9, -1, "0+120:42",
           "00FF0304 'Trio' 00B90764 00B90A40 00B95B00 00B95D00 00992A40 78A92A40 00892A40 00FF2F00"}}},
    };
    for (const Case& c : cases) {
        const QString path = Path(QString::fromLatin1(c.file));
        ASSERT_TRUE(WriteFile(path, c.bytes));
        Sink.Messages.clear();
        TAbstrMusicObject* root = Open(path);
        ASSERT_TRUE(root) << c.file << qPrintable(Sink.Messages.join(QLatin1Char('|')));
        ASSERT_EQ(ChildCount(root), int(c.parts.size()) + 1) << c.file;
        QList<QByteArray> written;
        for (size_t i = 0; i < c.parts.size(); ++i) {
            const Part& part = c.parts[i];
            TAbstrMusicObject* track = ChildOf(root, int(i) + 1);
            EXPECT_EQ(track->GetName(), QString::fromLatin1(part.name)) << c.file << ' ' << i;
            EXPECT_EQ(InstrumentSetting(track, "Channel"), part.channel) << c.file << ' ' << i;
            EXPECT_EQ(InstrumentSetting(track, "Patch"), part.patch) << c.file << ' ' << i;
            EXPECT_EQ(NotesOf(track), QString::fromLatin1(part.notes)) << c.file << ' ' << i;
            written << Hex(part.written);
        }
        const QString out = Path(QStringLiteral("out-") + QString::fromLatin1(c.file));
        Factory->Save(out, root);
        ASSERT_TRUE(Sink.Messages.isEmpty()) << c.file << qPrintable(Sink.Messages.join(QLatin1Char('|')));
        const QByteArray bytes = ReadFile(out);
        // Format 1, a track per part (the test composition and tempo kinds
        // give no records), 240 ticks a quarter.
        EXPECT_EQ(bytes.left(14), Hex("'MThd' 00000006 0001") + char(0) + char(c.parts.size()) + Hex("00F0"))
            << c.file;
        EXPECT_EQ(TrackBodies(bytes), written) << c.file;
        delete root;
        ExpectRendered(out);
    }
}

// What a channel plays its first note with is what its note tracks keep,
// whichever track of the file sets it: the last program change and levels
// up to that note, a General MIDI, GS or XG reset before it setting the
// channel back to a player's start (program 0, volume 100, pan 64), as
// fluidsynth plays such files; the expression taken into the volume (100 at
// expression 64 plays as 50). Where no program change comes up to the first
// note, the channel's first one after it is its program (one written just
// behind a pickup note), the last of several at its tick as a player meets
// them (by track, then in each track's order); none where the file has
// none. Files at 480 ticks a
// quarter (8360 is one beat).
TEST_F(MidiFilerTest, EachChannelKeepsTheProgramAndLevelsOfItsFirstNote)
{
    struct Track {
        int channel, patch, volume, pan;
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        std::vector<Track> tracks;  // the note tracks, in order
    };
    const char* const map = "00FF5103 07A120 00FF2F00";
    const Case cases[] = {
        {"programs on a set-up track after a reset",
         SmfBytes("0001 0004 01E0", {map, "00F005 7E7F0901F7 05C038 00C130 00FF2F00",
                                     "00FF0304 'Lead' 8360903C64 8360803C00 00FF2F00",
                                     "00FF0303 'Pad' 8360913064 8360813000 00FF2F00"}),
         {{0, 56, 100, 64}, {0, 56, 100, 64}, {1, 48, 100, 64}}},
        {"the last of two programs before the first note",
         SmfBytes("0001 0002 01E0", {map, "00C000 8170C028 8170903C64 8360803C00 00FF2F00"}), {{0, 40, 100, 64}}},
        {"an expression of 64",
         SmfBytes("0001 0002 01E0", {map, "00C000 00B00764 00B00B40 00903C64 8360803C00 00FF2F00"}),
         {{0, 0, 50, 64}}},
        {"levels and a program before a General MIDI reset",
         SmfBytes("0001 0002 01E0", {map, "00C028 00B00728 00B00A10 0AF005 7E7F0901F7 0A903C64 8360803C00 00FF2F00"}),
         {{0, 0, 100, 64}}},
        {"levels and a program before a GS reset",
         SmfBytes("0001 0002 01E0",
                  {map, "00C028 00B00728 00B00A10 0AF00A 41104212 40007F00 41F7 0A903C64 8360803C00 00FF2F00"}),
         {{0, 0, 100, 64}}},
        {"levels and a program before an XG reset",
         SmfBytes("0001 0002 01E0",
                  {map, "00C028 00B00728 00B00A10 0AF008 43104C00 007E00F7 0A903C64 8360803C00 00FF2F00"}),
         {{0, 0, 100, 64}}},
        {"a reset between two levels at one tick",
         SmfBytes("0001 0002 01E0", {map, "00B00728 00F005 7E7F0901F7 00B00A10 00903C64 8360803C00 00FF2F00"}),
         {{0, 0, 100, 16}}},
        {"a reset in the map's track, a level at its tick in a later track",
         SmfBytes("0001 0002 01E0", {"00FF5103 07A120 00F005 7E7F0901F7 00FF2F00",
                                     "00B00728 00903C64 8360803C00 00FF2F00"}),
         {{0, 0, 40, 64}}},
        {"a level, then a reset at its tick in a later track",
         SmfBytes("0001 0003 01E0", {map, "00B00728 8360903C64 8360803C00 00FF2F00",
                                     "00F005 7E7F0901F7 00913064 8360813000 00FF2F00"}),
         {{0, 0, 100, 64}, {1, 0, 100, 64}}},
        {"a program change only after the first note",
         SmfBytes("0001 0002 01E0", {map, "00903C64 05C028 835B803C00 00C030 00FF2F00"}), {{0, 40, 100, 64}}},
        {"a program change before the first note and one after",
         SmfBytes("0001 0002 01E0", {map, "00C010 00903C64 05C028 835B803C00 00FF2F00"}), {{0, 16, 100, 64}}},
        {"a reset before the first note, a program change after",
         SmfBytes("0001 0002 01E0", {map, "00F005 7E7F0901F7 00903C64 05C028 835B803C00 00FF2F00"}),
         {{0, 40, 100, 64}}},
        {"two programs at one tick after the first note, in two tracks",
         SmfBytes("0001 0003 01E0", {map, "00903C64 05C028 835B803C00 00FF2F00",
                                     "05C049 835B903E64 8360803E00 00FF2F00"}),
         {{0, 73, 100, 64}, {0, 73, 100, 64}}},
        {"two programs at one tick after the first note, in one track",
         SmfBytes("0001 0002 01E0", {map, "00903C64 05C028 00C049 835B803C00 00FF2F00"}), {{0, 73, 100, 64}}},
        {"two programs at one tick before the first note, in two tracks",
         SmfBytes("0001 0003 01E0", {map, "00C028 8360903C64 8360803C00 00FF2F00", "00C049 00FF2F00"}),
         {{0, 73, 100, 64}, {0, 73, 100, 64}}},
        {"no program change at all",
         SmfBytes("0001 0002 01E0", {map, "00903C64 8360803C00 00FF2F00"}), {{0, -1, 100, 64}}},
        {"a reset among the parts of a format-0 file",
         SmfBytes("0000 0001 01E0", {"00C028 00C120 00F005 7E7F0901F7 00C130 00904C50 00912860 8360804C00 00812800 "
                                     "00FF2F00"}),
         {{0, 0, 100, 64}, {1, 48, 100, 64}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path(QStringLiteral("start.mid"));
        ASSERT_TRUE(WriteFile(path, c.bytes));
        Sink.Messages.clear();
        std::unique_ptr<TAbstrMusicObject> root(Open(path));
        ASSERT_TRUE(root) << qPrintable(Sink.Messages.join(QLatin1Char('|')));
        ASSERT_EQ(ChildCount(root.get()), int(c.tracks.size()) + 1);
        for (size_t i = 0; i < c.tracks.size(); ++i) {
            TAbstrMusicObject* track = ChildOf(root.get(), int(i) + 1);
            const Track& t = c.tracks[i];
            EXPECT_EQ((std::vector<int>{InstrumentSetting(track, "Channel"), InstrumentSetting(track, "Patch"),
                                        InstrumentSetting(track, "Volume"), InstrumentSetting(track, "Pan")}),
                      (std::vector<int>{t.channel, t.patch, t.volume, t.pan}))
                << "track " << i << ": channel, program, volume, pan";
        }
    }
}

TEST_F(MidiFilerTest, FixturesImportEveryNote)
{
    struct Case {
        const char* file;
        const char* tempo;  // the tempo track's events
        const char* track;  // the name of the one note track
        const char* notes;
    };
    const Case cases[] = {
        // A note on, a text meta event and a sysex between the data bytes
        // of one running status.
        {"smf-running-status-across-meta.mid", "end", "Track", "0+96:60 96+96:62"},
        // Format 0: tempo map and notes in one file track.
        {"smf-format0-split.mid", "0 0 7 161 32\n0 255 88 4 2\n480 0 9 39 192\n480 255 89 1 0\nend", "Song",
         "0+480:60"},
        // A chunk of an unknown kind before the track.
        {"smf-unknown-chunk-skipped.mid", "end", "Track", "0+240:60"},
    };
    for (const Case& c : cases) {
        TAbstrMusicObject* root = Open(fixture(c.file));
        ASSERT_TRUE(root) << c.file;
        ASSERT_EQ(ChildCount(root), 2) << c.file;
        EXPECT_EQ(AttributeOf(ChildOf(root, 0), "Midi"), QString::fromLatin1(c.tempo)) << c.file;
        EXPECT_EQ(ChildOf(root, 1)->GetName(), QString::fromLatin1(c.track)) << c.file;
        EXPECT_EQ(NotesOf(ChildOf(root, 1)), QString::fromLatin1(c.notes)) << c.file;
        delete root;
    }
}

TEST_F(MidiFilerTest, WithoutATempoKindFormatZeroStillKeepsItsNotes)
{
    // A program folder with every module but the tempo track's.
    QTemporaryDir program;
    const QString source = QString::fromUtf8(FK_PROGRAM);
    for (const QString& folder : {QStringLiteral("Components"), QStringLiteral("Views")}) {
        QDir().mkpath(program.filePath(folder));
        for (const QString& file : QDir(source + QLatin1Char('/') + folder).entryList(QDir::Files))
            if (!file.startsWith(QLatin1String("FkTempo"))) {
                ASSERT_TRUE(QFile::copy(source + QLatin1Char('/') + folder + QLatin1Char('/') + file,
                                        program.filePath(folder + QLatin1Char('/') + file)));
            }
    }
    BuildFactory(program.path());
    TAbstrMusicObject* root = Open(fixture("smf-format0-split.mid"));
    ASSERT_TRUE(root);
    ASSERT_EQ(ChildCount(root), 1);
    EXPECT_EQ(NotesOf(ChildOf(root, 0)), QStringLiteral("0+480:60"));
    delete root;
}

TEST_F(MidiFilerTest, AFileOfOneTrackGivesOnlyTheTempoTrack)
{
    const QString path = Path(QStringLiteral("one.mid"));
    ASSERT_TRUE(WriteFile(path, Hex("'MThd' 00000006 0001 0001 00F0 'MTrk' 0000000B 00FF5103 07A120 00FF2F00")));
    TAbstrMusicObject* root = Open(path);
    ASSERT_TRUE(root);
    ASSERT_EQ(ChildCount(root), 1);
    EXPECT_EQ(kvTypeIdText(ChildOf(root, 0)->GetParameters()->GetParmTypeID()), QStringLiteral("TMPO"));
}

TEST_F(MidiFilerTest, DamagedOrMissingFilesOpenNothing)
{
    const QByteArray valid = Hex(threeTracks);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    std::vector<Case> cases = {
        {"missing", QByteArray()},
        {"not a MIDI file", QByteArray("hello, world")},
        {"truncated", valid.left(valid.size() - 5)},
        {"track length beyond the file", Hex("'MThd' 00000006 0001 0001 00F0 'MTrk' 7FFFFFFF 00903C64")},
        {"declared tracks missing", Hex("'MThd' 00000006 0001 0005 00F0 'MTrk' 00000004 00FF2F00")},
        {"division of zero", Hex("'MThd' 00000006 0000 0001 0000 'MTrk' 00000004 00FF2F00")},
    };
    // One track more than the reader takes, each an empty one.
    QByteArray many = Hex("'MThd' 00000006 0001 1001 00F0");
    for (int i = 0; i <= TMidiFiler::MaxTracks; ++i)
        many += Hex("'MTrk' 00000004 00FF2F00");
    cases.push_back({"too many tracks", many});
    for (const Case& c : cases) {
        const QString path = Path(QStringLiteral("damaged.mid"));
        QFile::remove(path);
        if (!c.bytes.isNull()) {
            ASSERT_TRUE(WriteFile(path, c.bytes));
        }
        Sink.Messages.clear();
        EXPECT_EQ(Open(path), nullptr) << c.name;
        EXPECT_EQ(Headlines(), QStringList{QStringLiteral("File Read Error...")}) << c.name;
        EXPECT_FALSE(Reasons().value(0).isEmpty()) << c.name;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(Live(kComp), 0) << c.name << ": no tree is left open";
        EXPECT_EQ(Live(kTempo), 0) << c.name;
    }
}

class MidiExportTest : public MidiFilerTest {
protected:
    // A composition holding a lead, a tempo track named in lower case and
    // another track.
    std::unique_ptr<TAbstrMusicObject> Tree(const char* tempoName)
    {
        std::unique_ptr<TAbstrMusicObject> root(Node(kComp, QStringLiteral("Song")));
        Events(Node(kLeaf, QStringLiteral("Lead"), root.get()), "120 144 60 100;240 128 60 0;240 144 62 90");
        TAbstrMusicObject* box = Node(kBox, QStringLiteral("Group"), root.get());
        Events(Node(kLeaf, QString::fromLatin1(tempoName), box), "0 0 7 161 32;480 0 9 39 192");
        Events(Node(kLeaf, QStringLiteral("Other"), root.get()), "0 145 64 80;0 145 67 80;480 129 64 0");
        return root;
    }
    static void Events(TAbstrMusicObject* node, const char* events)
    {
        node->GetParameters()->SetAttributeValue(QStringLiteral("Events"), QString::fromLatin1(events));
    }
};

TEST_F(MidiExportTest, TheTempoTrackGoesFirstAndTimesAreDeltas)
{
    struct Case {
        const char* tempoName;
        const char* order;
    };
    const Case cases[] = {
        {"tempo track", "tempo track,Lead,Other"},
        {"TEMPO TRACK", "TEMPO TRACK,Lead,Other"},
        // Renamed, it goes at its place in tree order.
        {"Conductor", "Lead,Conductor,Other"},
    };
    for (const Case& c : cases) {
        auto root = Tree(c.tempoName);
        const QString path = Path(QStringLiteral("export.mid"));
        Sink.Messages.clear();
        Factory->Save(path, root.get());
        EXPECT_TRUE(Sink.Messages.isEmpty()) << qPrintable(Sink.Messages.join(QLatin1Char('|')));
        const QByteArray bytes = ReadFile(path);
        EXPECT_EQ(TrackNames(bytes).join(QLatin1Char(',')), QString::fromLatin1(c.order)) << c.tempoName;
        // The objects' absolute times come back: the filer made them deltas.
        const SmfFile file = ReadSmf(bytes);
        std::vector<uint32_t> lead, other, map;
        for (const SmfTrack& track : file.Tracks) {
            std::vector<uint32_t>& times = track.Name == "Lead" ? lead : track.Name == "Other" ? other : map;
            for (const MidiEvent& e : track.Events)
                times.push_back(e.Time);
        }
        EXPECT_EQ(lead, (std::vector<uint32_t>{120, 240, 240})) << c.tempoName;
        EXPECT_EQ(other, (std::vector<uint32_t>{0, 0, 480})) << c.tempoName;
        EXPECT_EQ(map, (std::vector<uint32_t>{0, 480})) << c.tempoName;
        // A project save names the root; a MIDI export does not.
        EXPECT_EQ(root->GetName(), QStringLiteral("Song"));
    }
}

TEST_F(MidiExportTest, AFailedExportLeavesTheOldFile)
{
    auto root = Tree("tempo track");
    const QString path = Path(QStringLiteral("keep.mid"));
    Factory->Save(path, root.get());
    const QByteArray before = ReadFile(path);
    ASSERT_FALSE(before.isEmpty());
    Events(ChildOf(root.get(), 2), "THROW");
    Sink.Messages.clear();
    Factory->Save(path, root.get());
    EXPECT_EQ(Headlines(), QStringList{QStringLiteral("Unable to save....")});
    EXPECT_FALSE(Reasons().value(0).isEmpty());
    EXPECT_EQ(ReadFile(path), before);
    Factory->Save(Path(QStringLiteral("no/such/folder/x.mid")), root.get());
    EXPECT_EQ(Sink.Messages.size(), 2);
}

TEST_F(MidiExportTest, NoteTracksRoundTripAndFluidsynthRendersTheFile)
{
    TAbstrMusicObject* root = Factory->CreateComponent(kComp, nullptr, false);
    ASSERT_TRUE(root);
    TAbstrMusicObject* track = Factory->CreateComponent(kTrack, root, false);
    ASSERT_TRUE(track);
    track->SetName(QStringLiteral("Melody"));
    MidiNote notes[] = {{0, 240, 0, 60, 100, 100}, {240, 240, 0, 64, 90, 50}, {480, 480, 0, 67, 80, 100}};
    track->GetParameters()->MidiToData(TMidiNoteVector{&notes[0], &notes[1], &notes[2]});
    const QString path = Path(QStringLiteral("song.mid"));
    Factory->Save(path, root);
    ASSERT_TRUE(Sink.Messages.isEmpty()) << qPrintable(Sink.Messages.join(QLatin1Char('|')));

    TAbstrMusicObject* back = Open(path);
    ASSERT_TRUE(back);
    // An empty tempo map, then the melody; the sounding length comes back
    // as the duration.
    ASSERT_EQ(ChildCount(back), 2);
    EXPECT_EQ(ChildOf(back, 1)->GetName(), QStringLiteral("Melody"));
    EXPECT_EQ(NotesOf(ChildOf(back, 1)), QStringLiteral("0+240:60 240+120:64 480+480:67"));

    ExpectRendered(path);
}

}  // namespace
