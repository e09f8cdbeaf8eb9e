// The algorithmic chords: new events, the own variables, the cadence flags
// that follow the note tracks, the phrase generator (root cycles, beat rule,
// start root 0, the cadence's times and voices) and the state block against
// bytes written out by hand.
#include <gtest/gtest.h>

#include <memory>

#include "blockbytes.h"
#include "cadencechords.h"
#include "harmonyenv.h"
#include "meiterator.h"
#include "notetrackworld.h"
#include "qtenvironment.h"
#include "themeparms.h"

using namespace kvmixedchords;
using namespace kvblock;

namespace {

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_mixedchords"));

// A note track that reports its voice count and its current note's pitch.
class VoicedTrack : public FakeNoteTrack {
public:
    // Value returned for every variable this track is asked about.
    int Voices = 1;
    // Answers any variable index with Voices, so the algorithm sees this many voices for the
    // track.
    bool GetVariableValue(TVariableProperties& record, int) const override
    {
        record.Value = Voices;
        return true;
    }
    // Only "Pitch" is answered, with 1 as the found flag. The event is cast to FakeNote, so only
    // the fake notes from AddNote may reach it.
    int GetTMEPropertyValue(const TMEvent* event, const QString& name, QVariant& value) const override
    {
        if (name != QLatin1String("Pitch"))
            return 0;
        value = static_cast<const FakeNote*>(event)->Pitch;
        return 1;
    }
};

// Fixture that places a chords algorithm under the parent node and records what it composes in
// Env.
class Chords : public NoteTrackWorld {
protected:
    void SetUp() override
    {
        NoteTrackWorld::SetUp();
        Algo = std::make_unique<TThemeParms>(&Factory, kChordsTypeID, kChordsFlags);
        Place(*Algo);
    }
    // A pitch of 0 or less leaves the track without a current note. The track is named through a
    // wrapping node, owned by it and adopted under Parent, so the algorithm finds it among the
    // parent's note tracks. The fixture keeps ownership in Voiced and Nodes.
    VoicedTrack& AddVoiced(const char* name, int voices, int currentPitch)
    {
        auto track = std::make_unique<VoicedTrack>();
        track->Voices = voices;
        if (currentPitch > 0)
            track->Current = track->AddNote(0, 240, currentPitch);
        Nodes.push_back(std::make_unique<FakeMusicObject>(track.get()));
        Nodes.back()->Name = QLatin1String(name);
        track->SetOwner(Nodes.back().get());
        Parent.Adopt(*Nodes.back());
        Voiced.push_back(std::move(track));
        return *Voiced.back();
    }
    // A new event over [0, duration) with chord type 0 = C major triad.
    TThemeEvent& NewEvent(int duration)
    {
        auto* e = static_cast<TThemeEvent*>(Algo->NewTMEvent(0, duration));
        e->ChordTypes[0].Intervals = {0, 4, 7};
        e->ChordTypeList = {0};
        e->PhraseMeasures = 16;
        return *e;
    }
    // Gives the index that the engine's registry holds for a variable name.
    int Index(const char* name) { return Engine.RegisterVariable(QString::fromLatin1(name)); }
    // Runs PreCompose once for the whole range, then Compose at each step in [from, to). For
    // example, Run(0, 960) composes at 0, 240, 480 and 720.
    void Run(int from, int to, int step = 240)
    {
        Algo->PreCompose(Env, from, to);
        for (int time = from; time < to; time += step)
            Algo->Compose(Env, time);
    }

    HarmonyEnv Env;
    std::vector<std::unique_ptr<VoicedTrack>> Voiced;
    std::unique_ptr<TThemeParms> Algo;
};

// The defaults of a new event, field by field, as a block holds them.
QByteArray blankCadence() { return i32(0) + i16(0) + i16(0) + text(""); }
// A chord type entry as a block stores it: two 16-bit values and a text.
QByteArray blankChord() { return i16(0) + i16(0) + text(""); }
QByteArray defaultEvent(const char* name)
{
    // Four 32-bit fields lead the event; 16 bytes later the list counts begin, which is the offset
    // the emptied-lists test cuts at.
    QByteArray b = i32(0) + i32(960) + i32(0x8080FF) + i32(0);
    b += i32(1) + QByteArray(1, 0);  // CadenceList [0]
    b += i32(1) + QByteArray(1, 5);  // RootSteps [5]
    b += i32(0);                     // ChordTypeList
    b += i32(0);                     // no track flags
    b += i32(8);
    for (int i = 0; i < 8; ++i)
        b += blankCadence();
    b += i32(8);
    for (int i = 0; i < 8; ++i)
        b += blankChord();
    // Sixteen 16-bit settings follow the two tables, with the name last.
    for (int v : {1, 1, 0, 4, 4, 4, 0, 0, 0, 2, 2, 2, 0, 4, 0, 0})
        b += i16(int16_t(v));
    return b + text(name);
}

}  // namespace

TEST_F(Chords, NewEventsAreNumberedAndOpenTheirEditor)
{
    auto* first = static_cast<TThemeEvent*>(Algo->NewTMEvent(0, 960));
    // Names count every event made so far, so the third event is called "Chords 3".
    EXPECT_EQ(first->Name, QStringLiteral("Chords 1"));
    Algo->NewTMEvent(960, 960);
    auto* third = static_cast<TThemeEvent*>(Algo->NewTMEvent(1920, 960));
    EXPECT_EQ(third->Name, QStringLiteral("Chords 3"));
    EXPECT_EQ(third->RootSteps, std::vector<uint8_t>{5});
    EXPECT_EQ(third->CadenceList, std::vector<uint8_t>{0});
    EXPECT_TRUE(third->ChordTypeList.empty());
    EXPECT_EQ(Sink.Dialogs.size(), 3u) << "each new event opens the editor";
}

TEST_F(Chords, SixOwnVariablesAndNoSeventh)
{
    EXPECT_EQ(Algo->GetVariableCount(), 6);
    const char* names[] = {"Chord Root",   "Chord Type",   "Chord Duration", "Phrase Length Modifier",
                           "Cadence Type", "Cadence Duration"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Algo->GetVariableName(i), QString::fromLatin1(names[i])) << i;
    EXPECT_TRUE(Algo->GetVariableName(6).isEmpty());
    // The voice count variable has the same index the engine gives for the name "Voice Count".
    EXPECT_EQ(Algo->GetVoiceCountIndex(), Index("Voice Count"));
}

TEST_F(Chords, CadenceFlagsFollowTheTrackCount)
{
    TThemeEvent& e = NewEvent(960);
    for (const char* name : {"A", "B", "C"})
        AddTrack(name);
    Algo->RefreshNoteTracks();
    // Each track under the parent gets a flag, on by default.
    EXPECT_EQ(e.CadenceTrackFlags, std::vector<bool>({true, true, true}));
    e.CadenceTrackFlags[1] = false;
    Parent.Children.pop_back();
    Algo->RefreshNoteTracks();
    // When the last track goes, the list is cut from the end, so the flag turned off for B
    // survives.
    EXPECT_EQ(e.CadenceTrackFlags, std::vector<bool>({true, false})) << "shortened from the end";
}

TEST_F(Chords, RootCyclesMoveByTheDrawnStep)
{
    struct Case {
        const char* name;
        int16_t root;
        int step;
        int16_t expected;
    };
    const Case cases[] = {
        {"a fifth up from 6", 6, 4, 2}, {"a seventh from 7", 7, 7, 6}, {"1 keeps", 3, 1, 3}, {"no wrap", 2, 5, 6},
    };
    // Every case fits ((root − 1) + (step − 1)) mod 7 + 1. For example, 6 with step 4 gives (5 +
    // 3) mod 7 + 1 = 2, and step 1 keeps the root.
    for (const Case& c : cases)
        EXPECT_EQ(kvCycleRoot(c.root, c.step), c.expected) << c.name;
}

TEST_F(Chords, FifthsInRootCyclesWalkTheDegrees)
{
    NewEvent(960 * 8);
    Run(0, 960 * 7 + 240);
    // The default step 5 moves each root up four degrees: 1, 5, 2 (from 9), 6, 3, 7, 4, 1. That is
    // one chord at each of 0, 960, …, 6720, eight in all.
    EXPECT_EQ(Env.Degrees, (std::vector<int>{1, 5, 2, 6, 3, 7, 4, 1}));
    EXPECT_EQ(Env.Chords.front(), (TPitchList{60, 64, 67}));
    EXPECT_EQ(Env.Chords.size(), 8u);
}

TEST_F(Chords, StartRootZeroSetsNoChordAndDiatonicTypesStackVoices)
{
    TThemeEvent& e = NewEvent(960 * 4);
    e.StartRoot = 0;
    e.RootSteps = {0};
    Run(0, 960 * 3);
    // A start root of 0 yields no chord at all over three measures.
    EXPECT_TRUE(Env.Chords.empty());
    EXPECT_TRUE(Env.Degrees.empty());

    e.StartRoot = 2;
    e.ChordTypeList = {6};
    Run(0, 960 * 2);
    // With start root 2 and chord type 6 in the list, the diatonic request is recorded as the pair
    // (2, 5) instead of a spelled chord.
    EXPECT_EQ(Env.Diatonic, (std::vector<std::pair<int, int>>{{2, 5}}));
}

TEST_F(Chords, StrongBeatModeNeverChangesWhenNoStepIsStrong)
{
    TThemeEvent& e = NewEvent(960 * 8);
    e.BeatMode = 2;
    Run(0, 960 * 8);
    // In beat mode 2 a change waits for a strong step, and Env never reports one here.
    EXPECT_EQ(Env.Degrees, std::vector<int>{1}) << "only the phrase's first chord";
    Env.Degrees.clear();
    Env.Strong = true;
    Run(0, 960 * 2);
    EXPECT_EQ(Env.Degrees, (std::vector<int>{1, 5}));
}

TEST_F(Chords, TheCadenceIsWrittenOverItsStretchInTheTracksVoices)
{
    VoicedTrack& two = AddVoiced("Two voices", 2, 60);
    VoicedTrack& one = AddVoiced("One voice", 1, 67);
    TThemeEvent& e = NewEvent(3840);
    e.PhraseMeasures = 4;
    e.ChordTypeList.clear();
    e.CadenceList = {1};
    // Durations count in steps of 240 ticks, so {1, 1, 2} fills 960 ticks. The cadence takes the
    // phrase's last measure, 2880 to 3840.
    e.CadenceDurationHigh = e.CadenceDurationLow = e.CadenceDurationStart = 1;
    e.Cadences[1].Assign({1, 1, 2}, {0x91, 0x91, 0x91});
    Run(0, 3840);
    // Each chord is written once per voice: the two-voice track gets two pitches per chord and the
    // one-voice track gets one.
    EXPECT_EQ(two.Inserted(), (std::vector<std::vector<int>>{
                                  {2880, 240, 60}, {2880, 240, 64}, {3120, 240, 60}, {3120, 240, 64},
                                  {3360, 480, 60}, {3360, 480, 64}}));
    EXPECT_EQ(one.Inserted(), (std::vector<std::vector<int>>{{2880, 240, 67}, {3120, 240, 67}, {3360, 480, 67}}));
    EXPECT_EQ(one.CopyCalls.front(), std::make_pair(static_cast<const TMEvent*>(nullptr), int8_t(2)));
    EXPECT_EQ(one.InsertSources.front(), &one);
}

TEST_F(Chords, CadencesThatCannotSoundWriteNothing)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> durations;
        std::vector<int32_t> masks;
        bool flagOn;
        uint8_t listEntry;
        size_t notes;
    };
    const Case cases[] = {
        {"durations that sum to 0", {0, 0}, {0x91, 0x91}, true, 1, 0},
        {"a chord without tones is skipped", {1, 1}, {0, 0x91}, true, 1, 1},
        {"no enabled track", {1}, {0x91}, false, 1, 0},
        {"an entry past the eight cadences", {1}, {0x91}, true, 9, 0},
    };
    for (const Case& c : cases) {
        // Each case rebuilds the algorithm and its single track from scratch, so nothing composed
        // earlier carries over.
        Voiced.clear();
        Parent.Children.clear();
        Algo = std::make_unique<TThemeParms>(&Factory, kChordsTypeID, kChordsFlags);
        Place(*Algo);
        VoicedTrack& t = AddVoiced("T", 1, 60);
        TThemeEvent& e = NewEvent(3840);
        e.PhraseMeasures = 4;
        e.CadenceList = {c.listEntry};
        e.Cadences[1].Assign(c.durations, c.masks);
        // The refresh sizes the flag list to the one track, and the case's flag then overrides it.
        Algo->RefreshNoteTracks();
        e.CadenceTrackFlags = {c.flagOn};
        Run(0, 3840);
        EXPECT_EQ(t.Inserted().size(), c.notes) << c.name;
    }
}

TEST(VoiceLead, EachToneLandsWithinATritoneOfItsVoice)
{
    struct Case {
        const char* name;
        std::vector<int16_t> previous, chord, expected;
    };
    // Tones are moved by octaves to lie within six semitones of their voice. With more voices than
    // tones the tones repeat, so the fourth voice (84) takes 55 up two octaves, giving 79. A
    // distance of exactly six is left as it is.
    const Case cases[] = {
        {"already close", {60, 60, 67}, {60, 64, 67}, {60, 64, 67}},
        {"down an octave", {48, 52, 55}, {60, 64, 67}, {48, 52, 55}},
        {"up and repeated", {72, 76, 79, 84}, {55, 59, 62}, {67, 71, 74, 79}},
        {"a tritone stays", {60}, {66}, {66}},
        {"a tritone below stays", {66}, {60}, {60}},
    };
    for (const Case& c : cases) {
        std::vector<int16_t> chord = c.chord;
        TThemeParms::VoiceLead(c.previous, chord);
        EXPECT_EQ(chord, c.expected) << c.name;
        for (size_t j = 0; j < c.previous.size(); ++j)
            EXPECT_LE(std::abs(chord[j] - c.previous[j]), 6) << c.name;
    }
}

TEST_F(Chords, ADefaultEventBlockMatchesTheBytes)
{
    Algo->NewTMEvent(0, 960);
    // Seven 32-bit header fields, beginning with 502, precede the single default event.
    const QByteArray expected = i32(502) + i32(1) + i32(0) + i32(0) + i32(0) + i32(0) + i32(1) + defaultEvent("Chords 1");
    const QByteArray block = blockOf(*Algo);
    EXPECT_EQ(block.size(), 291);
    EXPECT_EQ(block.toHex(), expected.toHex());
}

TEST_F(Chords, EmptyListsReadBackAsNoCadenceAndAFifth)
{
    QByteArray event = defaultEvent("E");
    // CadenceList and RootSteps emptied: drop their bytes, zero their counts.
    event = event.left(16) + i32(0) + i32(0) + event.mid(16 + 10);
    TThemeParms other(&Factory, kChordsTypeID, kChordsFlags);
    load(other, i32(502) + i32(0) + i32(3) + i32(77) + i32(0) + i32(0) + i32(1) + event);
    std::unique_ptr<TMEIterator> it(other.GetTMEventEnumerator());
    const auto* e = static_cast<const TThemeEvent*>(it->First());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->CadenceList, std::vector<uint8_t>{0});
    EXPECT_EQ(e->RootSteps, std::vector<uint8_t>{5});
    EXPECT_EQ(e->Name, QStringLiteral("E"));
    // The header fields read in are written out again unchanged.
    EXPECT_EQ(blockOf(other).mid(4, 12).toHex(), (i32(0) + i32(3) + i32(77)).toHex());
}

TEST_F(Chords, ARoundTripKeepsEntriesAndAnOtherOrDamagedBlockChangesNothing)
{
    TThemeEvent& e = NewEvent(960);
    e.Cadences[2].Assign({1, 2}, {0x91, 0x4880});
    e.Cadences[2].Name = QStringLiteral("Plagal");
    e.Cadences[2].ID = 7;
    e.ChordTypes[1].Name = QStringLiteral("Minor");
    e.ChordTypes[1].Intervals = {0, 3, 7};
    // The flags are saved for the tracks under the parent.
    AddTrack("A");
    AddTrack("B");
    Algo->RefreshNoteTracks();
    e.CadenceTrackFlags = {true, false};
    const QByteArray saved = blockOf(*Algo);
    TThemeParms copy(&Factory, kChordsTypeID, kChordsFlags);
    load(copy, saved);
    EXPECT_EQ(blockOf(copy).toHex(), saved.toHex());

    QByteArray tooMany = saved;
    // The offset skips the 28-byte header, the event's four leading ints and the lists stored
    // before the cadence table, landing on the cadence count.
    tooMany.replace(28 + 16 + 5 + 5 + 5 + 8, 4, i32(9));  // the cadence entry count
    const std::vector<TBlockCase> cases = {
        {"another version", i32(501) + saved.mid(4), false},
        {"truncated", saved.left(saved.size() - 3), true},
        {"nine cadences", tooMany, true},
        {"a huge event count", saved.left(24) + i32(0x7FFFFFFF) + saved.mid(28), true},
    };
    for (const TBlockCase& c : cases) {
        // Whether the load is ignored or throws, the copy must still write exactly the saved
        // block, so a rejected block leaves its state as it was.
        if (c.throws)
            EXPECT_THROW(load(copy, c.bytes), EStreamError) << c.name;
        else
            load(copy, c.bytes);
        EXPECT_EQ(blockOf(copy).toHex(), saved.toHex()) << c.name;
    }
}

TEST_F(Chords, ARemovedRunningEventIsNeverReadAgain)
{
    TThemeEvent& first = NewEvent(1920);
    auto* second = static_cast<TThemeEvent*>(Algo->NewTMEvent(1920, 1920));
    second->StartRoot = 4;
    second->ChordTypes[0].Intervals = {0, 3, 7};
    Algo->PreCompose(Env, 0, 3840);
    for (int time = 0; time < 960; time += 240)
        Algo->Compose(Env, time);
    // The first event is deleted while composition is running inside it. No chord follows until
    // the second event begins at 1920.
    Algo->DeleteTMEvent(&first);
    for (int time = 960; time < 2400; time += 240)
        Algo->Compose(Env, time);
    EXPECT_EQ(Env.Degrees, (std::vector<int>{1, 4})) << "nothing between the removal and the second event";
    // The second event starts on degree 4 with the minor intervals {0, 3, 7}, giving 65, 68 and
    // 72.
    EXPECT_EQ(Env.Chords.back(), (TPitchList{65, 68, 72}));
}

namespace {

// Each track keeps its cadence flag in every event through the tree's
// edits; a new track gets the cadence, and so does one made where a deleted
// one was.
TEST_F(Chords, EachCadenceFlagStaysWithItsTrackThroughTheTreesEdits)
{
    using TByTrack = TByTrack<bool>;
    // The helper is given three pieces: a factory for fresh algorithms, a writer that sets event
    // 0's flags by track name, and a reader that maps them back by name.
    ExpectSettingsFollowTracks<TThemeParms, bool>(
        [this] { return std::make_unique<TThemeParms>(&Factory, kChordsTypeID, kChordsFlags); },
        [](TThemeParms& algo, const TByTrack& flags) {
            auto* e = static_cast<TThemeEvent*>(algo.NewTMEvent(0, 960));
            const std::vector<TAbstrParameters*> tracks = algo.GetNoteTracks();
            for (size_t i = 0; i < tracks.size(); ++i)
                e->CadenceTrackFlags[i] = flags.at(tracks[i]->GetOwner()->GetName());
        },
        [](TThemeParms& algo) {
            TByTrack out;
            const auto* e = static_cast<const TThemeEvent*>(algo.EventAt(0));
            const std::vector<TAbstrParameters*> tracks = algo.GetNoteTracks();
            // The loop stops at the shorter of the track list and the flag list, and stops at once
            // when there is no event.
            for (size_t i = 0; e && i < tracks.size() && i < e->CadenceTrackFlags.size(); ++i)
                out[tracks[i]->GetOwner()->GetName()] = e->CadenceTrackFlags[i];
            return out;
        },
        {{"A", false}, {"B", true}, {"C", false}}, true);
}

}  // namespace
