// What a run does to a track's notes in each composition mode: erase and
// merge, the Arrange walk (also over a track without notes), Ignore, notes
// handed over by another track, and moving the time cursor from outside.
#include <gtest/gtest.h>

#include <algorithm>

#include "composeworld.h"

namespace composetest {
namespace {

using Mode = TAbstrParameters::CompMode;

std::vector<NoteView> Sorted(const std::vector<TMusicEvent*>& notes)
{
    std::vector<NoteView> view = View(notes);
    std::stable_sort(view.begin(), view.end(),
                     [](const NoteView& a, const NoteView& b) { return a.Time < b.Time; });
    return view;
}

TEST(ComposeModes, ArrangeNeedsTwoNotes)
{
    for (int count : {0, 1, 2}) {
        SCOPED_TRACE(count);
        Track t;
        for (int i = 0; i < count; ++i)
            t.AddNote(i * 480, 480);
        const Mode expected = count < 2 ? TAbstrParameters::cmOff : TAbstrParameters::cmArrange;
        EXPECT_EQ(t.SetCompositionMode(TAbstrParameters::cmArrange), expected);
        EXPECT_EQ(t.GetCompositionMode(), expected);
        EXPECT_TRUE(t.ModeChanged);
    }
}

TEST(ComposeModes, EraseDeletesTheRangeAndCutsWhatSoundsIntoIt)
{
    Track t;
    for (int time : {960, 1440, 1920, 2400})
        t.AddNote(time, 240, 60);
    t.AddNote(720, 480, 62);
    ScriptedEnv env;
    t.PreCompose(env, 960, 1920);
    EXPECT_EQ(Sorted(t.Notes),
              (std::vector<NoteView>{{720, 240, 62}, {1920, 240, 60}, {2400, 240, 60}}));
}

// A run that replaces a range makes its new notes in the records the range
// held, each as a new note would be: nothing of an old note (its channel,
// its flags) comes through.
// The removed records come back whether the range removed them or the run
// purged them as silent, and each new note starts as a new record: nothing
// of the note that had it (its channel, its flags) stays.
TEST(ComposeModes, ReplacingARangeMakesItsNotesInTheRecordsItRemoved)
{
    for (const uint16_t flags : {uint16_t(nfSnapToChord | nfSnapToScale), uint16_t(nfSilent)}) {
        SCOPED_TRACE(flags);
        Track t;
        for (int time : {0, 60}) {
            TMusicEvent* old = t.AddNote(time, 60, 40);
            old->Channel = 9;
            old->Flags = flags;
        }
        const std::vector<TMusicEvent*> records = t.Notes;
        ScriptedEnv env;
        t.PreCompose(env, 0, 120);
        EXPECT_TRUE(t.Notes.empty());
        for (int time : {0, 60})
            t.Compose(env, time);
        t.PostCompose(env, 120);
        EXPECT_EQ(View(t.Notes), (std::vector<NoteView>{{0, 60, 64}, {60, 60, 64}}));
        for (const TMusicEvent* note : t.Notes) {
            EXPECT_NE(std::find(records.begin(), records.end(), note), records.end());
            EXPECT_EQ(note->Channel, 0);
            EXPECT_EQ(note->Flags, 0);
        }
    }
}

TEST(ComposeModes, MergeKeepsTheNotesAndAppendsUntilTheRunEnds)
{
    Track t;
    t.AddNote(0, 60, 40);
    t.AddNote(120, 60, 41);
    t.SetCompositionMode(TAbstrParameters::cmMerge);
    ScriptedEnv env;
    t.PreCompose(env, 0, 240);
    t.Compose(env, 0);
    EXPECT_EQ(View(t.Notes), (std::vector<NoteView>{{0, 60, 40}, {120, 60, 41}, {0, 60, 64}}));
    for (int time : {60, 120, 180})
        t.Compose(env, time);
    t.PostCompose(env, 240);
    EXPECT_EQ(View(t.Notes), (std::vector<NoteView>{{0, 60, 40},
                                                    {0, 60, 64},
                                                    {60, 60, 64},
                                                    {120, 60, 41},
                                                    {120, 60, 64},
                                                    {180, 60, 64}}));
}

TEST(ComposeModes, ArrangeAnnouncesEachNoteWithTheGapToTheNext)
{
    struct Case {
        const char* name;
        std::vector<int> starts;
        std::vector<NoteView> heard;
        std::vector<int32_t> requests;
    };
    const Case cases[] = {
        // Of a two-note chord only the first in list order is told, lasting 0.
        {"chord at 480", {0, 480, 480}, {{0, 480, 60}, {480, 0, 61}}, {480}},
        // The run's start asks for the first note; every step before a note
        // asks for it again.
        {"first note after the start", {240, 480}, {{240, 240, 60}, {480, 480, 61}},
         {240, 240, 480, 480, 480, 480}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Track t;
        int pitch = 60;
        for (int start : c.starts)
            t.AddNote(start, 100, pitch++);
        ASSERT_EQ(t.SetCompositionMode(TAbstrParameters::cmArrange), TAbstrParameters::cmArrange);
        Listener listener;
        t.AddEventListener(&listener);
        ScriptedEnv env;
        RunTrack(t, env, 0, 960);
        EXPECT_EQ(listener.Heard, c.heard);
        EXPECT_EQ(env.Requests, c.requests);
        for (const TMusicEvent* n : t.Notes)
            EXPECT_EQ(n->Duration, 100);  // the announced lengths were lent, not kept
        EXPECT_EQ(t.Notes.size(), c.starts.size());
    }
}

TEST(ComposeModes, ArrangeWithoutNotesIsIgnoredForTheRun)
{
    Track t;
    t.CompositionMode = TAbstrParameters::cmArrange;  // as a block can bring it
    Listener listener;
    t.AddEventListener(&listener);
    ScriptedEnv env;
    EXPECT_EQ(t.PreCompose(env, 0, 960), TAbstrParameters::csInactive);
    EXPECT_EQ(t.GetCompositionState(), TAbstrParameters::csInactive);
    // Even a caller that composes it anyway reads no note.
    for (int time : {0, 60, 960})
        t.Compose(env, time);
    t.PostCompose(env, 960);
    EXPECT_TRUE(t.Notes.empty());
    EXPECT_TRUE(listener.Heard.empty());
    EXPECT_EQ(t.GetCompositionMode(), TAbstrParameters::cmArrange);
}

TEST(ComposeModes, ArrangeGoesOnWhenItsNotesAreDeletedDuringTheRun)
{
    Track t;
    t.AddNote(0, 100, 60);
    t.AddNote(480, 100, 61);
    t.SetCompositionMode(TAbstrParameters::cmArrange);
    Listener listener;
    t.AddEventListener(&listener);
    ScriptedEnv env;
    RunTrack(t, env, 0, 960, [&](int time) {
        if (time == 480)
            t.DeleteTMEventRange(0, 960);
    });
    EXPECT_EQ(listener.Heard, (std::vector<NoteView>{{0, 480, 60}}));
    EXPECT_TRUE(t.Notes.empty());
}

TEST(ComposeModes, IgnoreLeavesTheNotesAlone)
{
    Track t;
    t.AddNote(0, 100, 60);
    t.AddNote(480, 100, 61);
    EXPECT_EQ(t.SetCompositionMode(TAbstrParameters::cmOff), TAbstrParameters::cmOff);
    ScriptedEnv env;
    RunTrack(t, env, 0, 960);
    EXPECT_EQ(View(t.Notes), (std::vector<NoteView>{{0, 100, 60}, {480, 100, 61}}));
    EXPECT_TRUE(env.Requests.empty());
    EXPECT_TRUE(env.Mapped.empty());
}

TEST(ComposeModes, HandedOverNotesArePlacedAtTheNextStep)
{
    Track source;
    Track t;
    Listener listener;
    t.AddEventListener(&listener);
    ScriptedEnv env;
    env.Weight = 0.5f;
    env.Script(tvArticulation, {70});
    env.Script(tvVolume, {100});
    env.Script(tvAccent, {10});
    env.Script(tvKeyPressure, {50});
    std::vector<int> sources;
    env.Fit = [&](int32_t pitch, TPitchSource s) {
        sources.push_back(s);
        return pitch;
    };
    t.PreCompose(env, 0, 960);

    auto* first = static_cast<TMusicEvent*>(source.CopyTMEvent(nullptr, TAbstrCompEnvironment::pmDefault));
    first->Duration = 120;
    first->Pitch = 130;
    auto* second = static_cast<TMusicEvent*>(source.CopyTMEvent(nullptr, TAbstrCompEnvironment::pmChord));
    second->Time = 120;
    second->Duration = 120;
    second->Pitch = -5;
    TMusicEvent own;
    own.Time = 240;
    own.Duration = 60;
    own.Pitch = 60;
    own.Volume = 30;
    own.Articulation = 50;
    own.Pressure = 20;
    auto* third = static_cast<TMusicEvent*>(source.CopyTMEvent(&own, TAbstrCompEnvironment::pmScale));
    for (TMusicEvent* n : {first, second, third})
        t.InsertTMEvent(n, &source);

    t.Compose(env, 0);
    ASSERT_EQ(t.Notes.size(), 3u);
    struct Expected {
        int pitch, volume, articulation, pressure;
    };
    const Expected expected[] = {{118, 105, 70, 50}, {7, 105, 70, 50}, {60, 30, 50, 20}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TMusicEvent& n = *t.Notes[i];
        EXPECT_EQ(n.Pitch, expected[i].pitch);
        EXPECT_EQ(n.Volume, expected[i].volume);
        EXPECT_EQ(n.Articulation, expected[i].articulation);
        EXPECT_EQ(n.Pressure, expected[i].pressure);
        EXPECT_EQ(n.Flags & (nfNew | nfSilent), 0);
    }
    // The track's own source for the first note, then chord, then scale.
    EXPECT_EQ(sources, (std::vector<int>{psScale, psChord, psScale}));
    EXPECT_EQ(listener.Heard, (std::vector<NoteView>{{0, 120, 130}}));
    EXPECT_EQ(t.CompTime, 300);
    EXPECT_EQ(env.Requests, (std::vector<int32_t>{300}));
    EXPECT_EQ(t.LastPitch, 118);
    EXPECT_EQ(t.Record(tvPitch).Value, 118);
    EXPECT_TRUE(t.PendingNotes.empty());
}

TEST(ComposeModes, HandedOverNotesWithoutVoicesAreDiscarded)
{
    Track source;
    Track t;
    t.Setting(tvVoiceCount, 0, 3, 0);
    ScriptedEnv env;
    t.PreCompose(env, 0, 960);
    for (int time : {0, 120}) {
        auto* n = static_cast<TMusicEvent*>(source.CopyTMEvent(nullptr, TAbstrCompEnvironment::pmAll));
        n->Time = time;
        n->Duration = 120;
        t.InsertTMEvent(n, &source);
    }
    t.Compose(env, 0);
    EXPECT_TRUE(t.Notes.empty());
    EXPECT_TRUE(t.PendingNotes.empty());
    EXPECT_EQ(t.FreeNotes.size(), 2u);
    EXPECT_EQ(t.CompTime, 240);
}

TEST(ComposeModes, HandedOverNotesGetMissingVoices)
{
    Track source;
    Track t;
    t.Setting(tvVoiceCount, 3);
    t.Setting(tvChordalIntervals, 4);
    ScriptedEnv env;
    t.PreCompose(env, 0, 960);
    auto* n = static_cast<TMusicEvent*>(source.CopyTMEvent(nullptr, TAbstrCompEnvironment::pmAll));
    n->Duration = 240;
    n->Pitch = 60;
    t.InsertTMEvent(n, &source);
    t.Compose(env, 0);
    EXPECT_EQ(View(t.Notes), (std::vector<NoteView>{{0, 240, 60}, {0, 240, 64}, {0, 240, 68}}));
}

TEST(ComposeModes, MovingTheCursorFromOutside)
{
    Track t;
    t.Setting(tvDuration, 4);
    ScriptedEnv env;
    t.PreCompose(env, 0, 960);
    t.Compose(env, 0);
    ASSERT_EQ(t.Notes.size(), 1u);
    EXPECT_EQ(t.CompTime, 240);

    // Later: the cursor moves, the note is left.
    t.SetCompTime(600);
    EXPECT_EQ(t.CompTime, 600);
    EXPECT_EQ(t.Notes[0]->Duration, 240);

    // Back: the step's notes end there, and handed-over notes are dropped.
    Track source;
    t.InsertTMEvent(source.CopyTMEvent(nullptr, TAbstrCompEnvironment::pmAll), &source);
    t.SetCompTime(120);
    EXPECT_EQ(t.CompTime, 120);
    EXPECT_EQ(t.Notes[0]->Duration, 120);
    EXPECT_TRUE(t.PendingNotes.empty());
    EXPECT_EQ(t.FreeNotes.size(), 1u);

    // In Arrange the cursor finds the note at or after the time instead.
    Track arranged;
    arranged.AddNote(0, 100);
    TMusicEvent* later = arranged.AddNote(480, 100);
    arranged.SetCompositionMode(TAbstrParameters::cmArrange);
    const int before = arranged.CompTime;
    arranged.SetCompTime(400);
    EXPECT_EQ(arranged.GetCurrentTMEvent(), later);
    EXPECT_EQ(arranged.CompTime, before);
}

TEST(ComposeModes, AModeChangedDuringTheRunTakesItsTimeFromTheStep)
{
    Track t;
    t.Setting(tvDuration, 16);  // one note of 960 ticks
    ScriptedEnv env;
    t.PreCompose(env, 0, 1920);
    t.Compose(env, 0);
    EXPECT_EQ(t.CompTime, 960);
    // After a mode change the track starts from the step it is given, not
    // from the end of its last note.
    t.SetCompositionMode(TAbstrParameters::cmMerge);
    t.Compose(env, 1200);
    EXPECT_EQ(t.Notes.back()->Time, 1200);
}

}  // namespace
}  // namespace composetest
