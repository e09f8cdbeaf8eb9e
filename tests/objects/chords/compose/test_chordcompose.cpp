// A chord progression track and a scale track first under the root of a new
// composition (made by the factory from the built modules), composed by the
// real engine with a database in a temporary folder: every note a track
// fits to the chord lies in the chord sounding at its start, every note
// fitted to the scale in the scale sounding there; saved and read back, the
// tracks hold the same events.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <climits>
#include <memory>
#include <set>

#include "abstrdbconnect.h"
#include "kvtestpaths.h"
#include "meiterator.h"
#include "objects/chords/chordworld.h"
#include "objects/programworld.h"
#include "qtenvironment.h"
#include "typeid.h"

namespace {

using chordtest::Fields;

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_chordcompose"));

// The kind ids of the chord and the scale track; they pick the kind that AddTrack creates and find
// the tracks again in the reopened tree.
const int kChordID = kvTypeId("CHRD");
const int kScaleID = kvTypeId("Scle");

// A composed note as NotesOf reads it: its start and the value of its "Pitch" property.
struct Note {
    int Time, Pitch;
};

// The fields of one chord or scale event in a form EXPECT_EQ can compare; equality takes every
// field, the name too, while the printer below shows only time, duration and name in a failure.
struct EventView {
    int Time, Duration, ChordID, ScaleID, ScaleRoot, ChordRoot, AltBass;
    QString Name;
    bool operator==(const EventView& o) const
    {
        return std::tie(Time, Duration, ChordID, ScaleID, ScaleRoot, ChordRoot, AltBass, Name) ==
               std::tie(o.Time, o.Duration, o.ChordID, o.ScaleID, o.ScaleRoot, o.ChordRoot, o.AltBass, o.Name);
    }
};
std::ostream& operator<<(std::ostream& os, const EventView& e)
{
    return os << '{' << e.Time << ", " << e.Duration << ", " << qPrintable(e.Name) << '}';
}

// Runs on the program built from the four listed modules; the fixture's Root, Factory, Sink and
// Folder belong to ComposeProgram.
class ChordCompose : public ComposeProgram {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SetUpProgram({"KV01Comp.so", "KV03Track.so", "KV04Chords.so", "KV11Scales.so"}));
        // Setup may leave messages in the sink; cleared here so the check after saving sees only
        // what the save reported.
        Sink.Messages.clear();
    }

    void TearDown() override
    {
        // The reopened tree is freed before the program is torn down; it is null, and the delete
        // does nothing, when a test stopped before opening the file.
        delete Reopened;
        ComposeProgram::TearDown();
    }

    // A new object of the kind placed at the position under the root.
    TAbstrParameters* AddTrack(int typeID, TAbstrMusicObject* after)
    {
        // The parameters are made without a node and then wrapped in one; LastNode keeps that node
        // so the next track can be placed after it.
        TAbstrParameters* parms = Factory->CreateParameters(typeID, nullptr);
        EXPECT_TRUE(parms);
        if (!parms)
            return nullptr;
        LastNode = Factory->CreateMusicObject(parms);
        // With no node to follow, the track becomes the root's first child.
        Root->AddChild(LastNode, after, after ? cpAfter : cpFirst);
        return parms;
    }
    TAbstrMusicObject* LastNode = nullptr;
    static void AddEvent(TAbstrParameters* track, const TCEChordEvent& fields, const QString& name)
    {
        track->InsertTMEvent(kvNewChordEvent(fields, name), track);
    }

    // The note tracks under the root, in tree order.
    std::vector<TAbstrParameters*> NoteTracks(TAbstrMusicObject* root)
    {
        // Keeps only nodes whose parameters carry the note track flag, in the order CollectObjects
        // gives them.
        std::vector<TAbstrMusicObject*> nodes;
        root->CollectObjects(nodes);
        std::vector<TAbstrParameters*> out;
        for (TAbstrMusicObject* n : nodes)
            if (n->GetParameters() && (n->GetParameters()->GetParmTypeFlags() & obfNoteTrack))
                out.push_back(n->GetParameters());
        return out;
    }
    static std::vector<Note> NotesOf(TAbstrParameters* track)
    {
        std::vector<Note> out;
        std::unique_ptr<TMEIterator> it(track->GetTMEventEnumerator());
        for (TMEvent* e = it->First(); e; e = it->Next()) {
            QVariant pitch;
            // A missing property leaves the QVariant invalid, and toInt then gives 0.
            track->GetTMEPropertyValue(e, QStringLiteral("Pitch"), pitch);
            out.push_back({e->Time, pitch.toInt()});
        }
        return out;
    }
    static std::vector<EventView> EventsOf(TAbstrParameters* track)
    {
        // Copies the whole range, 0 to INT_MAX, so the track's own events are left alone; each
        // copy is freed once its fields are taken.
        TMEventVector copies;
        track->CopyTMEventRange(copies, 0, INT_MAX);
        std::vector<EventView> out;
        for (TMEvent* e : copies) {
            const auto* c = static_cast<const TCEChordEvent*>(e);
            out.push_back({c->Time, c->Duration, c->ChordID, c->ScaleID, c->ScaleRoot, c->ChordRoot, c->AltBass,
                           c->Name()});
            kvFreeEvent(e);
        }
        return out;
    }

    // Stores a scale type of the test's own and answers its id.
    int StoreScale(const char* name, std::initializer_list<int> intervals)
    {
        QString unused;
        // Called only so the database files exist before they are opened directly below.
        KV_GetDBConnect()->GetSetting(QStringLiteral("none"), unused);  // makes the files
        int id = 0;
        {
            // A connection of its own name, inside a block so the QSqlDatabase is gone before
            // removeDatabase drops the connection.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("test-scales"));
            db.setDatabaseName(QDir(DataFolder).filePath(QStringLiteral("KVCmpData.mdb")));
            EXPECT_TRUE(db.open());
            // One bit per interval: the triad {0, 4, 7} gives 0x91.
            uint64_t mask = 0;
            for (int i : intervals)
                mask |= uint64_t(1) << i;
            // The interval record: layout 500, header word 1, 0, then the
            // low and high masks, little-endian.
            BlockBuilder blob(22);
            blob.I16(0, 500);
            blob.I16(2, 1);
            // The low 32 bits go at offset 6 and the high ones at 10; bytes 4 and 5 stay zero.
            blob.U32(6, uint32_t(mask));
            blob.U32(10, uint32_t(mask >> 32));
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT INTO tblScales (Name, ScaleData) VALUES (?, ?)"));
            q.addBindValue(QString::fromLatin1(name));
            q.addBindValue(blob.Bytes);
            EXPECT_TRUE(q.exec());
            // The new row's id is the scale id the events use; a failed insert gives 0, which the
            // test's ASSERT_GT stops on.
            id = q.lastInsertId().toInt();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("test-scales"));
        return id;
    }

    TAbstrMusicObject* Reopened = nullptr;
};

bool holds(const std::set<int>& classes, int pitch)
{
    // Folds any pitch into 0..11, negatives too: -1 % 12 is -1, plus 12 is 11.
    return classes.count(((pitch % 12) + 12) % 12) > 0;
}

TEST_F(ChordCompose, NotesFollowTheChordAndTheScaleSoundingAtTheirStart)
{
    const int harmonicMinor = StoreScale("Test Harmonic Minor", {0, 2, 3, 5, 7, 8, 11});
    const int wholeTone = StoreScale("Test Whole Tone", {0, 2, 4, 6, 8, 10});
    ASSERT_GT(harmonicMinor, 0);
    ASSERT_GT(wholeTone, 0);

    // Stock chord 1 is the major triad.
    TAbstrParameters* chords = AddTrack(kChordID, nullptr);
    ASSERT_TRUE(chords);
    // A 1920-tick progression, C major then G major (root 7); it keeps its default looping, so it
    // repeats over the 3840 composed ticks.
    AddEvent(chords, Fields(0, 960, 1, 0, -1, -1), QStringLiteral("Cmaj"));
    AddEvent(chords, Fields(960, 960, 1, 7, -1, -1), QStringLiteral("Gmaj"));
    TAbstrParameters* scales = AddTrack(kScaleID, LastNode);
    ASSERT_TRUE(scales);
    // Two 1920-tick scales with roots 2 and 7; looping is switched off below, so the second holds
    // from 1920 to the end.
    AddEvent(scales, Fields(0, 1920, 0, 0, harmonicMinor, 2), QStringLiteral("D  Test Harmonic Minor"));
    AddEvent(scales, Fields(1920, 1920, 0, 0, wholeTone, 7), QStringLiteral("G  Test Whole Tone"));
    scales->SetAttributeValue(QStringLiteral("LoopOn"), 0);

    const std::vector<TAbstrParameters*> tracks = NoteTracks(Root);
    // The new composition holds eight note tracks; the first four fit to the chord, the others to
    // the scale, each with its own seed.
    ASSERT_EQ(tracks.size(), 8u);
    for (size_t i = 0; i < tracks.size(); ++i) {
        tracks[i]->SetAttributeValue(QStringLiteral("PitchMap"), i < 4 ? 0 : 1);
        tracks[i]->SetAttributeValue(QStringLiteral("SeedValue"), int(i) + 3);
    }
    ComposeAll(3840);

    const std::set<int> cMajor = {0, 4, 7}, gMajor = {7, 11, 2};
    // The scale intervals moved to the root: D harmonic minor is 2 + {0,2,3,5,7,8,11}, with 13
    // folding to 1; G whole tone is 7 + {0,...,10}, with 13, 15 and 17 folding to 1, 3 and 5.
    const std::set<int> dHarmonicMinor = {2, 4, 5, 7, 9, 10, 1}, gWholeTone = {7, 9, 11, 1, 3, 5};
    int checked = 0;
    for (size_t i = 0; i < tracks.size(); ++i)
        for (const Note& n : NotesOf(tracks[i])) {
            ASSERT_TRUE(n.Time >= 0 && n.Time < 3840) << "track " << i << " at " << n.Time;
            // A note at 2000 on track 1 falls at 80 in the looped progression, so C major; on
            // track 5 it lies past 1920, so G whole tone.
            const std::set<int>& allowed = i < 4 ? (n.Time % 1920 < 960 ? cMajor : gMajor)
                                                 : (n.Time < 1920 ? dHarmonicMinor : gWholeTone);
            EXPECT_TRUE(holds(allowed, n.Pitch)) << "track " << i << " pitch " << n.Pitch << " at " << n.Time;
            ++checked;
        }
    // More than twenty notes must be checked, so an empty composition cannot pass.
    EXPECT_GT(checked, 20);

    // Saved and read back: the same events.
    const QString path = Folder.filePath(QStringLiteral("harmony.kvp"));
    Factory->Save(path, Root);
    ASSERT_TRUE(Sink.Messages.isEmpty()) << Sink.Messages.join(QLatin1Char('\n')).toStdString();
    Reopened = Factory->OpenFile(path);
    ASSERT_TRUE(Reopened);
    std::vector<TAbstrMusicObject*> nodes;
    Reopened->CollectObjects(nodes);
    TAbstrParameters* readChords = nullptr;
    TAbstrParameters* readScales = nullptr;
    for (TAbstrMusicObject* n : nodes) {
        if (n->GetParameters() && n->GetParameters()->GetParmTypeID() == kChordID)
            readChords = n->GetParameters();
        if (n->GetParameters() && n->GetParameters()->GetParmTypeID() == kScaleID)
            readScales = n->GetParameters();
    }
    ASSERT_TRUE(readChords && readScales);
    // The read tracks are compared with the tracks built above, field by field and name by name.
    EXPECT_EQ(EventsOf(readChords), EventsOf(chords));
    EXPECT_EQ(EventsOf(readScales), EventsOf(scales));
    EXPECT_EQ(EventsOf(readChords).size(), 2u);
    QVariant loop;
    readScales->GetAttributeValue(QStringLiteral("LoopOn"), loop);
    EXPECT_EQ(loop.toInt(), 0);

    // kvtool lists each object's flag word and loop settings, and with
    // --events every event's times (a note's pitch too).
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The tool writes its data under the test's folder, not the user's.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), Folder.filePath(QStringLiteral("tooldata")));
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral(KV_BIN_DIR "/kvtool"), {QStringLiteral("info"), QStringLiteral("--events"), path});
    ASSERT_TRUE(tool.waitForFinished(60000));
    const QString info = QString::fromLocal8Bit(tool.readAllStandardOutput());
    EXPECT_EQ(tool.exitCode(), 0) << qPrintable(QString::fromLocal8Bit(tool.readAllStandardError()));
    const QStringList lines = info.split(QLatin1Char('\n'));
    // The index of the first output line matching the pattern, or -1.
    const auto at = [&](const QString& pattern) {
        const QRegularExpression re(pattern);
        for (int i = 0; i < lines.size(); ++i)
            if (re.match(lines[i]).hasMatch())
                return i;
        return -1;
    };
    // The chord track keeps its default LoopOn 1, the scale track shows the 0 set above; the two
    // lines after each header are its events.
    const int chordLine = at(QStringLiteral("^  .* \\[CHRD\\] events 2 flags 0x00130010 LoopOn 1 LoopCount 0$"));
    ASSERT_GE(chordLine, 0) << qPrintable(info);
    EXPECT_EQ(lines.mid(chordLine + 1, 2), (QStringList{"    Time 0 Duration 960", "    Time 960 Duration 960"}));
    const int scaleLine = at(QStringLiteral("^  .* \\[Scle\\] events 2 flags 0x00130000 LoopOn 0 LoopCount 0$"));
    ASSERT_GE(scaleLine, 0) << qPrintable(info);
    EXPECT_EQ(lines.mid(scaleLine + 1, 2), (QStringList{"    Time 0 Duration 1920", "    Time 1920 Duration 1920"}));
    // With --events a note's line carries its pitch as well.
    EXPECT_GE(at(QStringLiteral("^    Time \\d+ Duration \\d+ Pitch \\d+$")), 0) << qPrintable(info);
}

}  // namespace
