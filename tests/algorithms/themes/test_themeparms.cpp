// The thematic sequence over real note tracks: the lookup with the loop
// settings, the copies a repeat hands its tracks step by step (moved,
// mirrored, inverted, transposed), the "Voice Count" constraint, copies
// handed back, and the state block against bytes written out by hand.
#include <gtest/gtest.h>

#include <memory>

#include "blockbytes.h"
#include "meiterator.h"
#include "notetrackworld.h"
#include "qtenvironment.h"
#include "themeparms.h"
#include "trackparms.h"

using namespace kvthemes;
using namespace kvblock;

namespace {

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_themes"));

// A note track that records the notes handed to it (time, pitch and the
// step they came in) and the copies handed back.
class ThemeTrack : public kvtrack::TTrackParms {
public:
    // Built with the global d_factory and the ordinary track type and flags, so it behaves as a
    // normal note track apart from the recording below.
    ThemeTrack() : TTrackParms(TKVParameters::d_factory, kvtrack::kTrackTypeID, kvtrack::kTrackFlags) {}
    struct Handed {
        int Step, Time, Pitch;
        bool operator==(const Handed& o) const { return Step == o.Step && Time == o.Time && Pitch == o.Pitch; }
    };
    void AddNote(int time, int duration, int pitch)
    {
        static_cast<kvtrack::TMusicEvent*>(NewTMEvent(time, duration))->Pitch = int16_t(pitch);
    }
    // Records each copy with the Step that Run set just before Compose, so a test can see which
    // step handed it over; the base class then inserts it as usual.
    void InsertTMEvent(const TMEvent* event, const TAbstrParameters* source) const override
    {
        Inserted.push_back({Step, event->Time, static_cast<const kvtrack::TMusicEvent*>(event)->Pitch});
        TTrackParms::InsertTMEvent(event, source);
    }
    // Counts copies handed back for removal, then lets the base class remove them.
    void DeleteTMEvent(const TMEvent* event) const override
    {
        ++Deleted;
        TTrackParms::DeleteTMEvent(event);
    }
    // Both fields are mutable because the overrides that update them are const.
    mutable std::vector<Handed> Inserted;
    mutable int Deleted = 0;
    int Step = 0;
};

// One thematic event as the tests write it: Mask holds one bit per track in track order and
// defaults to both tracks; Theme is 0 for A or 1 for B.
struct Occurrence {
    int Time, Duration;
    int16_t Transpose = 0, Mirror = 0, Invert = 0;
    std::vector<int> Mask = {1, 1};
    int Theme = 0;
};

QByteArray eventOf(const Occurrence& o)
{
    // The 16-bit zero after Invert is always written as zero here; the mask count comes before the
    // bits.
    QByteArray b = i32(o.Time) + i32(o.Duration) + i16(o.Transpose) + i16(o.Mirror) + i16(o.Invert) + i16(0) +
                   i32(int32_t(o.Mask.size()));
    for (int bit : o.Mask)
        b += i16(int16_t(bit));
    return b + i32(o.Theme);
}

// A 501 block of themes A and B and the occurrences.
QByteArray block501(const std::vector<Occurrence>& events, int loopOn = 0, int loopCount = 0)
{
    // After the version come LoopOn, LoopCount and two zero fields, then two themes, each as a
    // colour followed by a name, and finally the event count.
    QByteArray b = i32(501) + i32(loopOn) + i32(loopCount) + i32(0) + i32(0) + i32(2) + i32(0x9F9FFF) + text("A") +
                   i32(0x00FF00) + text("B") + i32(int32_t(events.size()));
    for (const Occurrence& o : events)
        b += eventOf(o);
    return b;
}

class Themes : public NoteTrackWorld {
protected:
    void SetUp() override
    {
        NoteTrackWorld::SetUp();
        // Made after the world, so it finds the engine's "Voice Count".
        Algo = std::make_unique<TThemeParms>(&Factory, kThemeTypeID, kThemeFlags);
        Place(*Algo);
        // ThemeTrack objects are used instead of the world's plain tracks, so every copy handed to
        // them is recorded.
        First = &AddThemeTrack("Track 1");
        Second = &AddThemeTrack("Track 2");
    }
    ThemeTrack& AddThemeTrack(const char* name)
    {
        ThemeTracks.push_back(std::make_unique<ThemeTrack>());
        // Each track is wrapped in a tree node, owned by that node and adopted by Parent, so
        // GetOwner()->GetName() yields "Track 1" and "Track 2".
        Nodes.push_back(std::make_unique<FakeMusicObject>(ThemeTracks.back().get()));
        Nodes.back()->Name = QLatin1String(name);
        ThemeTracks.back()->SetOwner(Nodes.back().get());
        Parent.Adopt(*Nodes.back());
        return *ThemeTracks.back();
    }
    // Steps from `from` to before `to`; each track learns the step.
    void Run(int from, int to, int step = 240, bool finish = true)
    {
        // PreCompose comes first, over the whole span. Each step then starts with NewStep and
        // stamps every track with its time before Compose, so the records carry the step.
        Algo->PreCompose(Env, from, to);
        for (int time = from; time < to; time += step) {
            Env.NewStep();
            for (auto& t : ThemeTracks)
                t->Step = time;
            Algo->Compose(Env, time);
        }
        // With `finish` false the test calls PostCompose itself and can inspect the state left
        // after the last step.
        if (finish)
            Algo->PostCompose(Env, to);
    }
    // The "Voice Count" value the step's constraints leave a track of.
    int VoiceCount(TAbstrParameters* owner)
    {
        // Starts at 3 so that any other result shows that a constraint changed the value.
        TVariableProperties v{};
        v.Owner = owner;
        v.VariableIndex = Algo->GetVoiceCountIndex();
        v.Value = 3;
        // Clearing the cursor restarts the constraint chain, so each call reads the step's
        // constraints from the first one.
        Env.ConstraintCursor.clear();
        TAbstrAlgoParameters* first = Env.GetNextConstraint(v);
        if (!first)
            return -1;  // no constraint in this step
        first->ApplyConstraints(Env, v);
        return v.Value;
    }

    std::unique_ptr<TThemeParms> Algo;
    std::vector<std::unique_ptr<ThemeTrack>> ThemeTracks;
    ThemeTrack* First = nullptr;
    ThemeTrack* Second = nullptr;
};

}  // namespace

TEST_F(Themes, TheVoiceCountIsTheBuiltInVariable)
{
    // The voice count is variable index 1 of the engine the object found when it was made.
    EXPECT_EQ(Algo->GetVoiceCountIndex(), 1);
}

TEST_F(Themes, ARepeatHandsOverMirroredInvertedAndTransposedCopiesInThatOrder)
{
    struct Case {
        const char* name;
        int pitch;
        int16_t transpose, mirror, invert;
        int expected;
    };
    // Worked examples: mirror reflects about its value (2×60−64 = 56). Invert keeps the octave and
    // takes 12 minus the pitch class (61 → 60+11 = 71, 60 → 60+12 = 72). Transpose adds. All three
    // on 64: 56, then 48+12−8 = 52, then +12 = 64.
    const Case cases[] = {
        {"mirror 60 on 64", 64, 0, 60, 0, 56},
        {"invert 61", 61, 0, 0, 1, 71},
        {"invert 60", 60, 0, 0, 1, 72},
        {"transpose -24", 64, -24, 0, 0, 40},
        {"all three: mirror, invert, transpose", 64, 12, 60, 1, 64},
        {"none", 64, 0, 0, 0, 64},
    };
    for (const Case& c : cases) {
        // Clearing the track each round leaves one source note, at time 0.
        First->DeleteTMEventRange(0, 100000);
        First->Inserted.clear();
        First->AddNote(0, 240, c.pitch);
        // The repeat selects only Track 1, so the note at 0 comes back once, moved by 960, and
        // Second gets nothing.
        Occurrence repeat{960, 960, c.transpose, c.mirror, c.invert, {1, 0}};
        load(*Algo, block501({{0, 960}, repeat}));
        Run(960, 1920);
        EXPECT_EQ(First->Inserted, (std::vector<ThemeTrack::Handed>{{960, 960, c.expected}})) << c.name;
        EXPECT_TRUE(Second->Inserted.empty()) << c.name;
    }
}

TEST_F(Themes, CopiesAreHandedOverOneStartTimePerStep)
{
    First->AddNote(0, 240, 60);
    First->AddNote(240, 240, 62);
    First->AddNote(240, 240, 66);  // a chord: one step
    First->AddNote(1000, 240, 64);  // beyond the repeat's length
    load(*Algo, block501({{0, 960}, {1920, 960}}));
    // With 480-tick steps, step 1920 hands over the note at 1920 and step 2400 hands over both
    // chord notes at 2160. The note at 1000 lies beyond the repeat's 960-tick length and is never
    // copied.
    Run(1920, 2880, 480);
    EXPECT_EQ(First->Inserted,
              (std::vector<ThemeTrack::Handed>{{1920, 1920, 60}, {2400, 2160, 62}, {2400, 2160, 66}}));
    // A run that starts inside the repeat copies it whole and starts with
    // the first copy.
    First->Inserted.clear();
    // Starting at 2000, inside the repeat, the copy due at 1920 is handed over in the first step
    // instead of being skipped.
    Run(2000, 2880, 480);
    EXPECT_EQ(First->Inserted,
              (std::vector<ThemeTrack::Handed>{{2000, 1920, 60}, {2480, 2160, 62}, {2480, 2160, 66}}));
}

TEST_F(Themes, ALongerRepeatCopiesPastTheEndOfTheFirstOccurrence)
{
    First->AddNote(0, 240, 60);
    First->AddNote(1200, 240, 67);
    // The repeat lasts 1440 ticks, so it copies the source from 0 to 1440. The note at 1200 lies
    // past the first occurrence's 960 ticks and still comes back at 2000+1200 = 3200.
    load(*Algo, block501({{0, 960}, {2000, 1440}}));
    Run(2000, 3440);
    EXPECT_EQ(First->Inserted, (std::vector<ThemeTrack::Handed>{{2000, 2000, 60}, {3200, 3200, 67}}));
}

TEST_F(Themes, ASingleOccurrenceCopiesNothingAndConstrainsNothing)
{
    First->AddNote(0, 240, 60);
    load(*Algo, block501({{0, 1920}}));
    Algo->PreCompose(Env, 0, 1920);
    for (int time = 0; time < 1920; time += 240) {
        Env.NewStep();
        Algo->Compose(Env, time);
        // -1 at every step: with one occurrence nothing repeats, so no voice constraint is posted.
        EXPECT_EQ(VoiceCount(First), -1) << time;
    }
    Algo->PostCompose(Env, 1920);
    EXPECT_TRUE(First->Inserted.empty());
}

TEST_F(Themes, TheVoiceConstraintHoldsSelectedTracksBetweenCopiesAndUnknownTracks)
{
    First->AddNote(0, 240, 60);
    First->AddNote(480, 240, 62);
    Second->AddNote(0, 240, 50);
    // The repeat's mask {1, 0} selects Track 1 only.
    load(*Algo, block501({{0, 960}, {960, 960, 0, 0, 0, {1, 0}}}));
    Run(960, 1680, 240, false);
    // A track added after PreCompose is not one of the run's: held too.
    FakeNoteTrack& outside = NoteTrackWorld::AddTrack("Added later");
    // Steps 960 (a copy), 1200 (none), 1440 (a copy): the last one's state.
    EXPECT_EQ(VoiceCount(First), 3) << "a copy was handed over in this step";
    // Second is not selected, so its value stays at the 3 VoiceCount started with.
    EXPECT_EQ(VoiceCount(Second), 3) << "not selected by the repeat";
    Env.NewStep();
    First->Step = 1680;
    Algo->Compose(Env, 1680);
    // In step 1680 no copy is due for the selected First, so it is held to 0 voices; a track the
    // run does not know gets 0 too.
    EXPECT_EQ(VoiceCount(First), 0) << "selected, nothing due";
    EXPECT_EQ(VoiceCount(&outside), 0);
    Algo->PostCompose(Env, 1920);
}

TEST_F(Themes, IgnoreCopiesButHandsOverAndConstrainsNothing)
{
    First->AddNote(0, 240, 60);
    First->AddNote(480, 240, 62);
    load(*Algo, block501({{0, 960}, {960, 960}}));
    // With composition off, Compose hands over nothing.
    Algo->SetCompositionMode(TAbstrParameters::cmOff);
    Algo->PreCompose(Env, 960, 1920);
    Env.NewStep();
    Algo->Compose(Env, 960);
    EXPECT_EQ(VoiceCount(First), -1);
    Algo->PostCompose(Env, 1920);
    EXPECT_TRUE(First->Inserted.empty());
    // The two notes at 0 and 480 were still copied for [960, 1920), and PostCompose handed both
    // back.
    EXPECT_EQ(First->Deleted, 2) << "both copies were made and handed back";
}

TEST_F(Themes, CopiesNotHandedOverGoBackToTheirTrack)
{
    // Four source notes, at 0, 240, 480 and 720.
    for (int t = 0; t < 960; t += 240)
        First->AddNote(t, 240, 60);
    load(*Algo, block501({{0, 960}, {960, 960}}));
    Run(960, 1200);  // stops after the first copy
    EXPECT_EQ(First->Inserted.size(), 1u);
    // One step is run: it hands over the copy at 960, and the three copies still pending go back
    // at PostCompose.
    EXPECT_EQ(First->Deleted, 3);
}

TEST_F(Themes, TheLookupLoopsFromTheFirstEventAsTheLoopSettingsSay)
{
    struct Case {
        const char* name;
        int loopOn, loopCount, time;
        int expected;  // the found event's time, -1 for none
    };
    // Both events span 960 to 2880, so a pass is 1920 ticks. 2900−1920 = 980 finds 960; 47080 is
    // 24 passes past 40 ticks after 960. With LoopCount 2, 4700−1920 = 2780 finds 1920, and 4800
    // ends the second pass.
    const Case cases[] = {
        {"first pass", 1, 0, 1000, 960},
        {"found again in the second pass", 1, 0, 2900, 960},
        {"and B after it", 1, 0, 3900, 1920},
        {"endless", 1, 0, 47080, 960},
        {"LoopCount 2: the second pass", 1, 2, 4700, 1920},
        {"LoopCount 2: none after 4800", 1, 2, 4800, -1},
        {"LoopOn 0: none after 2880", 0, 0, 2880, -1},
        {"LoopOn -1 loops from the first event too", -1, 0, 3000, 960},
        {"before the first event", 1, 0, 900, -1},
    };
    for (const Case& c : cases) {
        load(*Algo, block501({{960, 960}, {1920, 960, 0, 0, 0, {1, 1}, 1}}, c.loopOn, c.loopCount));
        const TMEvent* found = Algo->FindTMEvent(c.time, true);
        EXPECT_EQ(found ? found->Time : -1, c.expected) << c.name;
    }
    // A gap between events finds nothing.
    load(*Algo, block501({{0, 480}, {960, 480}}));
    // 700 lies between [0, 480) and [960, 1440).
    EXPECT_EQ(Algo->FindTMEvent(700, true), nullptr);
}

TEST_F(Themes, ALoopedFirstOccurrenceIsReplayedFromWhatTheFirstPassLeft)
{
    First->AddNote(100, 240, 60);
    load(*Algo, block501({{0, 960}}, 1, 0));
    Run(960, 1920);
    // The single occurrence [0, 960) loops every 960 ticks, so the note at 100 comes back at 1060,
    // between steps, and is handed over in step 1200.
    EXPECT_EQ(First->Inserted, (std::vector<ThemeTrack::Handed>{{1200, 1060, 60}}));
}

TEST_F(Themes, AnEventDeletedDuringARunIsNotReadAgain)
{
    First->AddNote(0, 240, 60);
    First->AddNote(1000, 240, 70);
    load(*Algo, block501({{0, 960}, {960, 960}, {1920, 960}}));
    Algo->PreCompose(Env, 960, 2880);
    Env.NewStep();
    Algo->Compose(Env, 960);
    // The event at 0 is deleted after the first step, so later steps treat [960, 1920) as the
    // source.
    Algo->DeleteTMEvent(Algo->FindTMEvent(0, false));  // the source of both repeats
    for (int time = 1200; time < 2880; time += 240) {
        Env.NewStep();
        First->Step = time;
        Algo->Compose(Env, time);
    }
    Algo->PostCompose(Env, 2880);
    // [960, 1920) is now the first occurrence; [1920, 2880) repeats it.
    ASSERT_EQ(First->Inserted.size(), 2u);
    // The note at 1000 lies 40 ticks into the new source and is copied to 1920+40 = 1960; that
    // falls between steps 1920 and 2160, so step 2160 hands it over.
    EXPECT_EQ(First->Inserted[1], (ThemeTrack::Handed{2160, 1960, 70}));
}

TEST_F(Themes, TheBlockIsWrittenAsTheLayoutGivesIt)
{
    // Loop on with a count of 3; the events carry a negative transpose, a mirror, an invert and
    // different masks and themes, so every field is checked.
    const QByteArray block = block501({{0, 960, -5, 64, 1, {1, 0}}, {960, 480, 0, 0, 0, {0, 1}, 1}}, 1, 3);
    load(*Algo, block);
    EXPECT_EQ(blockOf(*Algo).toHex(), block.toHex());
    // A clone writes the same bytes as the object it was cloned from.
    std::unique_ptr<TAbstrParameters> copy(Algo->Clone());
    EXPECT_EQ(blockOf(*copy).toHex(), block.toHex());
}

TEST_F(Themes, OlderBlocksHaveNoMasksAndSelectEveryTrackAfterTheRebuild)
{
    const QByteArray themes = i32(1) + i32(0x123456) + text("Old");
    const QByteArray events = i32(1) + i32(480) + i32(960) + i16(7) + i16(0) + i32(0);
    struct Case {
        const char* name;
        QByteArray bytes;
        int loopOn, loopCount;
    };
    // Only 401 carries LoopOn and LoopCount (0 and 2). With 400 and 402 the values 5 and 4 set
    // just before loading remain.
    const Case cases[] = {
        {"401 with the loop fields", i32(401) + i32(0) + i32(2) + themes + events, 0, 2},
        {"400 without them", i32(400) + themes + events, 5, 4},
        {"402 as 400", i32(402) + themes + events, 5, 4},
    };
    for (const Case& c : cases) {
        Algo->SetAttributeValue(QStringLiteral("LoopOn"), 5);
        Algo->SetAttributeValue(QStringLiteral("LoopCount"), 4);
        load(*Algo, c.bytes);
        // After the rebuild the mask has one set bit per track ({1, 1} for two tracks), and the
        // block is written back as version 501.
        Algo->RebuildTracks();
        EXPECT_EQ(blockOf(*Algo).toHex(), (i32(501) + i32(c.loopOn) + i32(c.loopCount) + i32(0) + i32(0) + themes +
                                          i32(1) + i32(480) + i32(960) + i16(7) + i16(0) + i16(0) + i16(0) + i32(2) +
                                          i16(1) + i16(1) + i32(0))
                                             .toHex())
            << c.name;
    }
}

TEST_F(Themes, ADamagedBlockOrAnotherVersionChangesNothing)
{
    load(*Algo, block501({{0, 960}, {960, 960}}, 1, 2));
    const QByteArray good = block501({{0, 480}});
    expectBlocksChangeNothing(*Algo, {
        {"version 399", i32(399) + good.mid(4), false},
        {"truncated", good.left(good.size() - 3), true},
        {"no version", QByteArray("\x01", 1), true},
        {"a theme index outside the list", block501({{0, 480, 0, 0, 0, {1}, 2}}), true},
        {"a negative theme index", block501({{0, 480, 0, 0, 0, {1}, -1}}), true},
        {"an event without themes", i32(400) + i32(0) + i32(1) + i32(0) + i32(480) + i32(0) + i32(0), true},
        {"a theme count beyond the block", i32(501) + i32(0) + i32(0) + i32(0) + i32(0) + i32(0x10000000), true},
        {"a mask beyond the block", i32(501) + i32(0) + i32(0) + i32(0) + i32(0) + i32(1) + i32(0) + text("A") +
                                        i32(1) + i32(0) + i32(480) + i32(0) + i32(0) + i32(0x7FFFFFFF) + i16(1), true},
        {"a name of no length", i32(400) + i32(1) + i32(0) + i32(0) + i32(0), true},
    });
}

TEST_F(Themes, ANewEventOfAnObjectWithoutThemesIsOfThemeAAndOpensTheEditor)
{
    // With no themes, NewTMEvent first creates "Theme A" and returns the event at the requested
    // time and duration.
    const TMEvent* e = Algo->NewTMEvent(480, 300);
    ASSERT_TRUE(e);
    EXPECT_EQ(std::make_pair(e->Time, e->Duration), std::make_pair(480, 300));
    QString name;
    int32_t colour = 0;
    ASSERT_TRUE(Algo->GetTheme(0, name, colour));
    EXPECT_EQ(std::make_pair(name, colour), std::make_pair(QStringLiteral("Theme A"), 0x9F9FFF));
    EXPECT_EQ(Algo->ThemeCount(), 1);
    // Once NewTMEvent returns, no event is left in editing.
    EXPECT_FALSE(Algo->HasEditingEvent());
}

namespace {

// Each track keeps its bit in every event through the tree's edits; a new
// track is selected, and so is one made where a deleted one was.
TEST_F(Themes, EachTracksBitStaysWithItThroughTheTreesEdits)
{
    using TByTrack = TByTrack<bool>;
    // Each object is made fresh. The setter writes each track's bit into the event at 0, looked up
    // by the owning node's name. The reader collects the bits by name and stops at the shorter of
    // the track list and the mask.
    ExpectSettingsFollowTracks<TThemeParms, bool>(
        [this] { return std::make_unique<TThemeParms>(&Factory, kThemeTypeID, kThemeFlags); },
        [](TThemeParms& algo, const TByTrack& bits) {
            algo.NewTMEvent(0, 960);
            auto* g = static_cast<TThemeGroup*>(algo.EventAt(0));
            const std::vector<TAbstrParameters*> tracks = algo.GetTracks();
            for (size_t i = 0; i < tracks.size(); ++i)
                g->TrackMask[i] = bits.at(tracks[i]->GetOwner()->GetName());
        },
        [](TThemeParms& algo) {
            TByTrack out;
            const auto* g = static_cast<const TThemeGroup*>(algo.EventAt(0));
            const std::vector<TAbstrParameters*> tracks = algo.GetTracks();
            for (size_t i = 0; g && i < tracks.size() && i < g->TrackMask.size(); ++i)
                out[tracks[i]->GetOwner()->GetName()] = g->TrackMask[i];
            return out;
        },
        {{"A", false}, {"B", true}, {"C", false}}, true);
}

}  // namespace
