// A new composition (a composition root with eight note tracks, made by the
// factory from the built modules) composed offline by the real engine, with
// the stock chords of a database in a temporary folder set measure by measure
// by a small algorithm: the notes of a fixed seed are known and come out the
// same on every run.
#include <gtest/gtest.h>

#include <QFile>
#include <memory>

#include "composeworld.h"
#include "kvalgoparameters.h"
#include "objects/programworld.h"
#include "qtenvironment.h"

namespace {

using namespace kvtrack;
using composetest::NoteView;

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_composetree"));

// A track of the test's own build, only to write a state block with the
// settings the form would give; the module's tracks read it.
class TrackSettings : public TTrackParms {
public:
    TrackSettings() : TTrackParms(TKVParameters::d_factory, kTrackTypeID, kTrackFlags) {}

    TrackSettings& Set(int index, int start)
    {
        TVariablePropertiesEx& v = *Variables[size_t(index)];
        v.DefaultStart = v.SetStart = start;
        return *this;
    }
    TrackSettings& Between(int index, int low, int high)
    {
        TVariablePropertiesEx& v = *Variables[size_t(index)];
        v.DefaultLow = v.SetLow = low;
        v.DefaultHigh = v.SetHigh = high;
        return *this;
    }
    TrackSettings& Range(int low, int high) { return Between(tvPitch, low, high); }
    TrackSettings& Source(TPitchSource source)
    {
        PitchMap = uint8_t(source);
        return *this;
    }
    TrackSettings& Chords(int mode)
    {
        ChordMode = int16_t(mode);
        return *this;
    }
    TrackSettings& Rhythm(const char* text)
    {
        RhythmText = QString::fromLatin1(text);
        return *this;
    }
    TrackSettings& Forward()
    {
        ArpForward = true;
        return *this;
    }
    TrackSettings& Backward()
    {
        ArpBackward = true;
        return *this;
    }
    TrackSettings& HandOnChords()
    {
        UseGeneratedChords = true;
        return *this;
    }
    TrackSettings& Transpose()
    {
        ExtendRange = false;
        TransposeRange = true;
        return *this;
    }
    void WriteInto(TAbstrParameters& track) const
    {
        unsigned char* raw = nullptr;
        const int size = SaveToStream(&raw, kSaveWithoutNotes);
        QByteArray block = TakeBlock(raw, size);
        track.LoadFromStream(reinterpret_cast<unsigned char*>(block.data()), int(block.size()));
    }
};

// Sets a stock chord of the database at the first step of every measure: C,
// Am, F maj7, G7 (ids 1, 2, 10, 9); from the third measure on also the
// stock scale D Dorian.
class MeasureChords : public TKVAlgoParameters {
public:
    MeasureChords() : TKVAlgoParameters(TKVParameters::d_factory, kvTypeId("TCHD"), 0) {}
    int Measure = -1;

    CompState Compose(TAbstrCompEnvironment& env, int time) override
    {
        struct Chord {
            int Id, Root;
        };
        static constexpr Chord chords[] = {{1, 0}, {2, 9}, {10, 5}, {9, 7}};
        const int measure = time / 960;
        if (measure != Measure) {
            Measure = measure;
            env.SetChordByID(chords[measure % 4].Id, int16_t(chords[measure % 4].Root), -1,
                             measure + 1);
            if (measure == 2)
                env.SetScaleByID(2, 2, 1);
        }
        return csActive;
    }
};

class ComposeTree : public ComposeProgram {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SetUpProgram({"KV01Comp.so", "KV03Track.so"}));
        Chords = std::make_unique<MeasureChords>();
        Root->CollectObjects(Nodes);
        ASSERT_EQ(Nodes.size(), 9u);
        Configure();
        // The folder holds no view modules, which the factory reports; the
        // runs are checked for their own messages only.
        Sink.Messages.clear();
    }

    void TearDown() override
    {
        ComposeProgram::TearDown();
        Chords.reset();
    }

    TAbstrParameters& TrackParms(int number) { return *Nodes[size_t(number)]->GetParameters(); }

    void Configure()
    {
        TrackSettings settings[8];
        settings[0].Set(tvProbability, 50);
        settings[1].Source(psChord).Chords(1).Set(tvVoiceCount, 3).Set(tvPitch, 60).Rhythm("4");
        settings[2].Source(psChord).Chords(2).Set(tvVoiceCount, 4).Set(tvPitch, 48).Rhythm("8").Forward();
        settings[3].Set(tvVoiceCount, 3).Set(tvChordalIntervals, 4).Rhythm("4").Backward();
        settings[4].Source(psAll).Set(tvVoiceCount, 3).Set(tvChordalIntervals, 4).Rhythm("8").HandOnChords();
        settings[5].Source(psChord).Set(tvPitch, 80).Range(55, 70).Transpose();
        settings[6].Set(tvHumanize, 5).Rhythm("21R");
        for (int i = 0; i < 8; ++i) {
            settings[i].WriteInto(TrackParms(i + 1));
            TrackParms(i + 1).SetAttributeValue(QStringLiteral("SeedValue"), QVariant(i + 1));
        }
        Root->GetParameters()->SetAttributeValue(QStringLiteral("SeedValue"), QVariant(99));
    }

    // Composes the range with the measure chords and waits for the done
    // message.
    void Compose(int end)
    {
        Chords->Measure = -1;
        Engine->AddAlgorithm(Chords.get());  // the engine forgets its algorithms after a run
        ComposeAll(end);
    }

    std::vector<NoteView> NotesOf(int number, int before = INT_MAX)
    {
        std::vector<NoteView> out;
        std::unique_ptr<TMEIterator> it(TrackParms(number).GetTMEventEnumerator());
        for (TMEvent* e = it->First(); e; e = it->Next()) {
            const auto* n = static_cast<const TMusicEvent*>(e);
            if (n->Time < before)
                out.push_back({n->Time, n->Duration, n->Pitch});
        }
        return out;
    }

    std::unique_ptr<MeasureChords> Chords;
    std::vector<TAbstrMusicObject*> Nodes;
};

// Checked by hand for the first two measures (the composition's time step is
// 120 ticks, its key C major; nothing controls a variable, so every variable
// keeps its start value):
// - Track 1, seed 1, "Probability" 50: the generator's draws are 21, 83, 28,
//   76, 20, 55, 67, 78, 95, 41, 33, 59, 47, 69, 64, 29, so the slots at 0,
//   240, 480, 1080, 1200, 1440 and 1800 sound; "Pitch" 64 fitted to the
//   C major scale stays 64.
// - Track 5, every pitch allowed, three voices 4 semitones apart, rhythm "8"
//   (960 ticks): 64, 68, 72 at 0 and 960; it hands on the chord 4, 8, 12.
// - Track 2, closed chords on "Pitch" 60, rhythm "4": at 0 the measure's C
//   (0, 4, 7) gives 60, 64, 67; at 480 the chord is track 5's (handed on at
//   the step before, after track 2): 64, 68, 72; at 960 Am (9, 12, 16) gives
//   69, 72, 76; at 1440 track 5's chord again.
// - Track 3, open chords on "Pitch" 48, four voices, rhythm "8", arpeggiated
//   forward: C lifted to 0, 16, 7 gives 48, 64, 55 at 0, 320, 640; Am lifted
//   to 9, 36, 16 gives 57, 84, 64 at 960, 1280, 1600; each note 320 long.
TEST_F(ComposeTree, TheNotesOfAFixedSeed)
{
    Compose(7680);
    EXPECT_EQ(NotesOf(1, 1920), (std::vector<NoteView>{{0, 120, 64},
                                                       {240, 120, 64},
                                                       {480, 120, 64},
                                                       {1080, 120, 64},
                                                       {1200, 120, 64},
                                                       {1440, 120, 64},
                                                       {1800, 120, 64}}));
    EXPECT_EQ(NotesOf(5, 1920), (std::vector<NoteView>{{0, 960, 64},
                                                       {0, 960, 68},
                                                       {0, 960, 72},
                                                       {960, 960, 64},
                                                       {960, 960, 68},
                                                       {960, 960, 72}}));
    EXPECT_EQ(NotesOf(2, 1920), (std::vector<NoteView>{{0, 480, 60},
                                                       {0, 480, 64},
                                                       {0, 480, 67},
                                                       {480, 480, 64},
                                                       {480, 480, 68},
                                                       {480, 480, 72},
                                                       {960, 480, 69},
                                                       {960, 480, 72},
                                                       {960, 480, 76},
                                                       {1440, 480, 64},
                                                       {1440, 480, 68},
                                                       {1440, 480, 72}}));
    EXPECT_EQ(NotesOf(3, 1920), (std::vector<NoteView>{{0, 320, 48},
                                                       {320, 320, 64},
                                                       {640, 320, 55},
                                                       {960, 320, 57},
                                                       {1280, 320, 84},
                                                       {1600, 320, 64}}));
}

TEST_F(ComposeTree, EveryTrackComposesTheSameOnEveryRun)
{
    Compose(7680);
    std::vector<std::vector<NoteView>> first;
    for (int i = 1; i <= 8; ++i)
        first.push_back(NotesOf(i));
    Compose(7680);
    for (int i = 1; i <= 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(NotesOf(i), first[size_t(i) - 1]);
        EXPECT_FALSE(first[size_t(i) - 1].empty());
    }

    // What the settings promise, over the whole run.
    for (const NoteView& n : first[5])
        EXPECT_TRUE(n.Pitch >= 55 && n.Pitch <= 70) << n;  // transposed into range
    for (const NoteView& n : first[6])
        EXPECT_EQ(n.Time % 120, 5) << n;  // humanized 5 ticks late
    for (const NoteView& n : first[7])
        EXPECT_EQ(n.Pitch, 64) << n;  // the default track: E of C major, then of D Dorian
    EXPECT_EQ(first[7].size(), 64u);
}

// Chord voices spaced an octave down from a main note near pitch 0 reach
// below 0. With a pitch source that fits them the environment refuses such a
// pitch and no voice is made; with every pitch allowed "Extend Range" keeps
// them for a later transposition, but they sound nowhere: neither in the
// MIDI events nor in the Csound score.
TEST_F(ComposeTree, ChordVoicesBelowPitchZero)
{
    struct Case {
        const char* name;
        TPitchSource source;
        bool keepsVoicesBelowZero;
    };
    const Case cases[] = {
        {"fitted to the chord", psChord, false},
        {"fitted to the scale", psScale, false},
        {"every pitch", psAll, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrackSettings low;
        low.Source(c.source).Set(tvPitch, 5).Range(0, 10).Set(tvVoiceCount, 3).Rhythm("4");
        low.Set(tvChordalIntervals, -12).Between(tvChordalIntervals, -12, -12);
        low.WriteInto(TrackParms(8));
        // Nothing of an earlier case stays.
        TrackParms(8).DeleteTMEventRange(0, INT_MAX);
        Compose(3840);

        const std::vector<NoteView> notes = NotesOf(8);
        ASSERT_FALSE(notes.empty());
        int below = 0, sounding = 0;
        for (const NoteView& n : notes) {
            below += n.Pitch < 0;
            sounding += n.Pitch >= 1 && n.Pitch <= 127;
        }
        if (c.keepsVoicesBelowZero)
            EXPECT_EQ(below, 2 * sounding) << "two voices kept below each main note";
        else
            EXPECT_EQ(below, 0);

        // The MIDI file's events: only the sounding notes, each three events.
        MidiEvent* events = nullptr;
        const int count = TrackParms(8).DataToMidi(&events, true);
        std::unique_ptr<MidiEvent[]> owned(events);
        int header = 0;
        for (int i = 0; i < count; ++i) {
            const int kind = events[i].Status & 0xF0;
            if (kind == 0xB0 || kind == 0xC0) {
                ++header;
                continue;
            }
            EXPECT_TRUE(events[i].Data1 >= 1 && events[i].Data1 <= 127) << int(events[i].Data1);
        }
        EXPECT_EQ(count - header, 3 * sounding);

        // The score: one line per sounding note, every pitch one csound takes.
        const QString score = Folder.filePath(QStringLiteral("low.sco"));
        Factory->Save(score, Root);
        ASSERT_TRUE(Sink.Messages.isEmpty()) << Sink.Messages.join(QLatin1Char('\n')).toStdString();
        QFile file(score);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        int trackLines = 0;
        bool inTrack = false;
        for (const QByteArray& line : lines) {
            if (line.startsWith(";\t trackname:"))
                inTrack = line.endsWith("Track 8");
            if (!line.startsWith('i'))
                continue;
            const QByteArray pitch = line.split('\t').last();
            EXPECT_FALSE(pitch.contains('-')) << line.constData();
            trackLines += inTrack;
        }
        EXPECT_EQ(trackLines, sounding);
    }
}

}  // namespace
