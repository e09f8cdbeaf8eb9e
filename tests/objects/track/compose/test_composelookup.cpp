// Finding the notes that sound at a time while a run composes: a listener
// that, like a group of tracks, looks up the notes of the last segment at
// each new note and lengthens them must get the answer of a plain walk from
// the front of the list, in every mode and with chords, arpeggios and
// lead-ins (whose voices land before the main note in the list).
#include <gtest/gtest.h>

#include <functional>

#include "composeworld.h"
#include "generate.h"

namespace composetest {
namespace {

TConstMEventVector Walk(const std::vector<TMusicEvent*>& notes, int time)
{
    TConstMEventVector out;
    if (time < 0)
        return out;
    for (size_t i = 0; i < notes.size(); ++i) {
        const TMusicEvent* n = notes[i];
        if (!(n->Time <= time && int64_t(time) < int64_t(n->Time) + n->Duration))
            continue;
        for (size_t k = i; k < notes.size() && notes[k]->Time == n->Time; ++k)
            out.push_back(notes[k]);
        break;
    }
    return out;
}

void ExpectAsWalk(const Track& t, int time)
{
    SCOPED_TRACE(testing::Message() << "time " << time);
    TConstMEventVector found;
    t.FindTMEvent(time, found);
    TConstMEventVector want;
    {
        auto lock = t.LockNotes();
        want = Walk(t.Notes, time);
    }
    EXPECT_EQ(found, want);
    EXPECT_EQ(t.FindTMEvent(time, false), want.empty() ? nullptr : want.front());
}

TEST(ComposeLookup, ALengtheningListenerGetsTheWalksAnswer)
{
    using Mode = TAbstrParameters::CompMode;
    struct Case {
        const char* name;
        Mode mode;
        std::vector<int> existing;  // starts of notes there before the run
        std::function<void(Track&, ScriptedEnv&)> setup;
        bool lengthen;  // whether the listener lengthens the last segment's notes
    };
    const Case cases[] = {
        {"single notes", TAbstrParameters::cmReplace, {}, [](Track&, ScriptedEnv&) {}, true},
        {"three voices", TAbstrParameters::cmReplace, {},
         [](Track& t, ScriptedEnv&) {
             t.Setting(tvVoiceCount, 3);
             t.Setting(tvChordalIntervals, 4);
         },
         true},
        {"forward arpeggios", TAbstrParameters::cmReplace, {},
         [](Track& t, ScriptedEnv&) {
             t.Setting(tvVoiceCount, 3);
             t.ArpForward = true;
         },
         true},
        {"lead-ins", TAbstrParameters::cmReplace, {},
         [](Track& t, ScriptedEnv& env) {
             t.Setting(tvVoiceCount, 3);
             env.OnMapped = [&t](int index, TVariableProperties&) {
                 if (index == tvVoiceCount)
                     t.Flags(tvVoiceCount) |= acLeadIn | 30;
             };
         },
         true},
        {"merged over notes", TAbstrParameters::cmMerge, {100, 2000, 500, 3000},
         [](Track&, ScriptedEnv&) {}, true},
        {"arranged", TAbstrParameters::cmArrange, {0, 240, 240, 900, 1500, 1600},
         [](Track&, ScriptedEnv&) {}, true},
        // The note told lasts up to the next one while it is told.
        {"arranged, lengths left", TAbstrParameters::cmArrange, {0, 240, 240, 900, 1500, 1600},
         [](Track&, ScriptedEnv&) {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Track t;
        for (int start : c.existing)
            t.AddNote(start, 120);
        ASSERT_EQ(t.SetCompositionMode(c.mode), c.mode);
        ScriptedEnv env;
        env.TimeStep = 120;
        c.setup(t, env);
        Listener listener;
        int last = -1;
        int round = 0;
        listener.OnHeard = [&](TMusicEvent& note) {
            for (int time : {note.Time, note.Time - 1, note.Time - 300, note.Time + note.Duration - 1, last,
                             last + 1, note.Time + 5000})
                ExpectAsWalk(t, time);
            if (c.lengthen && last >= 0 && last < note.Time) {
                // Now and then a length that reaches far past the new note.
                const int length = ++round % 5 == 0 ? 1700 : note.Time - last;
                TConstMEventVector held;
                t.FindTMEvent(last, held);
                for (const TMEvent* e : held)
                    t.SetTMEPropertyValue(e, QStringLiteral("Duration"), length);
                ExpectAsWalk(t, note.Time + 100);
            }
            last = note.Time;
        };
        t.AddEventListener(&listener);
        RunTrack(t, env, 0, 4800);
        EXPECT_GT(listener.Heard.size(), 3u);
        for (int time = -1; time <= 7000; time += 7)
            ExpectAsWalk(t, time);
    }
}

}  // namespace
}  // namespace composetest
