// The toolkit's sync clock on the real clock: its timing thread sends each
// event at its due moment (never before), tempo changes move what follows
// them, and a stop or close while events wait sends the note-offs of what
// sounds and nothing after. The machine may be loaded, so the tests check
// the moments the clock computes exactly and the arrivals only for order and
// for never coming early.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QThread>
#include <chrono>
#include <functional>
#include <set>

#include "miditestsupport.h"

namespace {

using Clock = std::chrono::steady_clock;
using Sent = KVMemoryMidiPorts::Sent;

class RealClock : public ::testing::Test {
protected:
    void SetUp() override
    {
        midiTestApp();
        made = makeMemoryMidi({"Out A"}, {}, false, false);
        midi = made.Midi.get();
        sync = midi->CreateSync(0, &window, 0, 10);
        ASSERT_GE(sync, 33);
        ASSERT_EQ(midi->SetSyncResolution(sync, 240), 0);
        out = midi->OpenOutput(&window, 0, sync, 0x14320);
        ASSERT_GE(out, 33);
    }

    // Puts events given at absolute ticks as the delta chain.
    void putAt(const std::vector<std::pair<int, MidiEvent>>& events)
    {
        int last = 0;
        for (auto [tick, event] : events) {
            event.Time = uint32_t(tick - last);
            last = tick;
            ASSERT_EQ(midi->PutEvent(out, &event), 0);
        }
    }

    std::vector<Sent> waitForSent(size_t count, int limitMs = 20000)
    {
        QDeadlineTimer limit(limitMs);
        std::vector<Sent> sent = made.Ports->SentTo(0);
        while (sent.size() < count && !limit.hasExpired()) {
            QThread::msleep(2);
            sent = made.Ports->SentTo(0);
        }
        return sent;
    }

    static double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

    MessageLog window;
    MemoryMidi made;
    TMaxMidi* midi = nullptr;
    int sync = 0;
    int out = 0;
};

TEST_F(RealClock, SendsEachEventAtItsTickNeverBeforeAndPostsThePlayTicks)
{
    ASSERT_EQ(midi->SetSyncTempo(sync, 100000), 0);  // 240 ticks: 100 ms
    putAt({{0, midiEvent(0, 0x90, 60, 100)},
           {120, midiEvent(0, 0x80, 60, 0)},
           {240, midiEvent(0, 0x90, 62, 100)},
           {600, midiEvent(0, 0x80, 62, 0)}});
    ASSERT_EQ(midi->StartSync(sync), 0);
    const std::vector<Sent> sent = waitForSent(4);
    ASSERT_EQ(sent.size(), 4u);
    const int64_t ticks[] = {0, 120, 240, 600};
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sent[i].Tick, ticks[i]);
        EXPECT_GE(sent[i].At, sent[i].Due) << "early";
        EXPECT_NEAR(ms(sent[i].Due - sent[0].Due), ticks[i] * 100.0 / 240, 0.01);
    }
    // Ticks 240 and 480 have passed: two play ticks, posted to the window
    // with the event at 600. A loaded machine may stop the clock past 720,
    // which may then have posted a third, but never one beyond the stop.
    QDeadlineTimer limit(20000);
    while (midi->GetSyncTime(sync, 0) < 600 && !limit.hasExpired())
        QThread::msleep(5);
    midi->StopSync(sync);
    const int stoppedAt = midi->GetSyncTime(sync, 0);
    deliverPosted();
    EXPECT_GE(window.Count(WM_PLAYTICK), 2);
    EXPECT_LE(window.Count(WM_PLAYTICK), stoppedAt / 240) << "a play tick after the stop";
    if (stoppedAt < 720) {
        EXPECT_EQ(window.Count(WM_PLAYTICK), 2);
    }
}

TEST_F(RealClock, ATempoChangeAtTick960MovesLaterEventsByTheNewTempo)
{
    ASSERT_EQ(midi->SetSyncTempo(sync, 50000), 0);  // 240 ticks: 50 ms
    // At tick 960 the tempo halves the quarter: 25000 us, high byte first.
    putAt({{480, midiEvent(0, 0x90, 60, 100)},
           {960, midiEvent(0, 0x00, 0x00, 0x61, 0xA8)},
           {1200, midiEvent(0, 0x80, 60, 0)},
           {1440, midiEvent(0, 0x90, 64, 100)}});
    ASSERT_EQ(midi->StartSync(sync), 0);
    const std::vector<Sent> sent = waitForSent(3);
    ASSERT_EQ(sent.size(), 3u) << "the tempo record is not sent";
    EXPECT_EQ(sent[1].Tick, 1200);
    EXPECT_EQ(sent[2].Tick, 1440);
    // 480 ticks at the old tempo to the change, then 240 and 480 at the new.
    EXPECT_NEAR(ms(sent[1].Due - sent[0].Due), 100.0 + 25.0, 0.01);
    EXPECT_NEAR(ms(sent[2].Due - sent[0].Due), 100.0 + 50.0, 0.01);
    for (const Sent& s : sent)
        EXPECT_GE(s.At, s.Due) << "early";
    EXPECT_EQ(midi->GetSyncTempo(sync), 25000);
    midi->StopSync(sync);
}

TEST_F(RealClock, AStopWhileEventsAreQueuedSendsTheNoteOffsAndNothingAfter)
{
    struct Case {
        const char* name;
        std::function<void(TMaxMidi&, int sync, int out)> stop;
    };
    const Case cases[] = {
        {"stop and flush, as the device layer stops a run",
         [](TMaxMidi& m, int s, int o) {
             m.StopSync(s);
             m.FlushOutput(o);
         }},
        {"reset", [](TMaxMidi& m, int, int o) { m.ResetOutput(o); }},
        {"close", [](TMaxMidi& m, int, int o) { m.CloseOutput(o); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        made.Ports->ClearSent();
        if (out < 33)
            out = midi->OpenOutput(&window, 0, sync, 0x14320);
        ASSERT_GE(out, 33);
        ASSERT_EQ(midi->SetSyncTempo(sync, 500000), 0);
        // A note every 12 ticks (25 ms) on four channels, each held 48
        // ticks, for 20 s: far more than plays before the stop.
        std::vector<std::pair<int, MidiEvent>> events;
        for (int tick = 0; tick < 9600; tick += 12) {
            const uint8_t channel = uint8_t(tick / 12 % 4);
            const uint8_t key = uint8_t(40 + tick / 12 % 40);
            events.push_back({tick, midiEvent(0, 0x90 | channel, key, 100)});
            events.push_back({tick + 48, midiEvent(0, 0x80 | channel, key, 0)});
        }
        std::stable_sort(events.begin(), events.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        putAt(events);
        ASSERT_EQ(midi->StartSync(sync), 0);
        ASSERT_GE(waitForSent(12).size(), 12u);
        c.stop(*midi, sync, out);
        if (std::string(c.name) == "close")
            out = 0;
        const std::vector<Sent> atStop = made.Ports->SentTo(0);
        QThread::msleep(150);
        const std::vector<Sent> later = made.Ports->SentTo(0);
        EXPECT_EQ(later.size(), atStop.size()) << "sent after the stop returned";

        // What the clock sent, then the note-offs of exactly what sounded.
        size_t clocked = 0;
        std::set<std::pair<int, int>> sounding;
        for (; clocked < atStop.size() && atStop[clocked].Tick >= 0; ++clocked) {
            const MidiEvent& e = atStop[clocked].Event;
            if ((e.Status & 0xF0) == 0x90)
                sounding.insert({e.Status & 0x0F, e.Data1});
            else
                sounding.erase({e.Status & 0x0F, e.Data1});
        }
        ASSERT_FALSE(sounding.empty());
        std::set<std::pair<int, int>> released;
        for (size_t i = clocked; i < atStop.size(); ++i) {
            const MidiEvent& e = atStop[i].Event;
            EXPECT_EQ(atStop[i].Tick, -1);
            EXPECT_EQ(e.Status & 0xF0, 0x80);
            released.insert({e.Status & 0x0F, e.Data1});
        }
        EXPECT_EQ(released, sounding);
        midi->StopSync(sync);
        if (out >= 33)
            midi->ResetOutput(out);
    }
}

TEST_F(RealClock, EventsPutFromAnotherThreadWhileItPlaysAllArriveInOrder)
{
    ASSERT_EQ(midi->SetSyncTempo(sync, 50000), 0);  // 240 ticks: 50 ms
    ASSERT_EQ(midi->StartSync(sync), 0);
    // The compose thread's side: a window at a time, ahead of the clock.
    QThread* feeder = QThread::create([this] {
        for (int window = 0; window < 8; ++window) {
            for (int i = 0; i < 24; ++i) {
                MidiEvent e = midiEvent(window == 0 && i == 0 ? 480 : 10, 0x90, uint8_t(window * 24 + i % 24), 1);
                midi->PutEvent(out, &e);
            }
            QThread::msleep(20);
        }
    });
    feeder->start();
    feeder->wait();
    delete feeder;
    const std::vector<Sent> sent = waitForSent(8 * 24);
    ASSERT_EQ(sent.size(), 8u * 24);
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].Tick, 480 + int64_t(i) * 10);
        EXPECT_GE(sent[i].At, sent[i].Due);
    }
    midi->StopSync(sync);
}

}  // namespace
