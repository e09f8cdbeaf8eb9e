// The note track's MIDI conversion: file import, recording, note lists in;
// the file track, the playback queue and note lists out.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "trackprobe.h"

namespace {

using namespace trackprobe;

QString Events(const MidiEvent* events, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QStringLiteral("%1 %2 %3 %4")
                   .arg(int32_t(events[i].Time))
                   .arg(int(events[i].Status), 2, 16, QLatin1Char('0'))
                   .arg(int(events[i].Data1))
                   .arg(int(events[i].Data2));
    return out.join(QStringLiteral(", "));
}

template <typename Set>
QString Queue(const Set& set)
{
    QStringList out;
    for (const MidiEvent* e : set)
        out << QStringLiteral("%1 %2 %3 %4")
                   .arg(int32_t(e->Time))
                   .arg(int(e->Status), 2, 16, QLatin1Char('0'))
                   .arg(int(e->Data1))
                   .arg(int(e->Data2));
    return out.join(QStringLiteral(", "));
}

// Runs the file form and returns the array's events.
QString Export(const Track& track, bool header, int* count = nullptr, bool* allocated = nullptr)
{
    MidiEvent* raw = nullptr;
    const int n = track.DataToMidi(&raw, header);
    std::unique_ptr<MidiEvent[]> events(raw);
    if (count)
        *count = n;
    if (allocated)
        *allocated = raw != nullptr;
    return Events(raw, n);
}

TEST(TrackImport, NoteOffsEndTheOldestOpenNoteOfTheirChannelAndPitch)
{
    Track track;
    std::vector<MidiEvent> events = {
        {0, 0x90, 60, 100}, {100, 0x90, 60, 90}, {200, 0x80, 60, 0}, {300, 0x90, 60, 0}};
    track.MidiToData(events.data(), int(events.size()));
    EXPECT_EQ(track.Describe(), QStringLiteral("0+200:60/100 100+200:60/90"));
    EXPECT_TRUE(track.StepNotes.empty());
    // Flags 0, pressure 64, articulation 100.
    EXPECT_EQ(track.Notes[0]->Flags, 0);
    EXPECT_EQ(track.Notes[0]->Pressure, 64);
    EXPECT_EQ(track.Notes[0]->Articulation, 100);
}

TEST(TrackImport, NotesWithoutANoteOffKeep120TicksAndAnEmptyCallForgetsThem)
{
    Track track;
    std::vector<MidiEvent> events = {{10, 0x93, 64, 70}, {20, 0x82, 64, 0}, {30, 0x80, 61, 0}};
    track.MidiToData(events.data(), 3);
    EXPECT_EQ(track.Describe(), QStringLiteral("10+120:64/70"));
    EXPECT_EQ(track.Notes[0]->Channel, 3);
    EXPECT_EQ(track.StepNotes.size(), 1u);
    track.MidiToData(events.data(), 0);
    EXPECT_TRUE(track.StepNotes.empty());
    EXPECT_EQ(track.Notes.size(), 1u);
}

// The track plays on the channel of its notes (else of its first program
// change); the first program change of that channel is its program, and
// that channel's volume, pan, reverb and chorus up to its first note (at 0
// without notes) set the rest.
TEST(TrackImport, TheChannelComesFromTheNotesAndTheProgramAndControllersFromThatChannel)
{
    struct Case {
        const char* name;
        std::vector<MidiEvent> events;
        const char* settings;
    };
    const Case cases[] = {
        {"a program change alone", {{0, 0xC3, 12, 0}}, "Channel=3 Patch=12"},
        {"a later program change alone", {{1, 0xC3, 12, 0}}, "Channel=3 Patch=12"},
        {"another controller", {{0, 0xB0, 1, 50}}, ""},
        {"volume", {{0, 0xB0, 7, 50}}, "Volume=50"},
        {"pan", {{0, 0xB0, 10, 51}}, "Pan=51"},
        {"reverb", {{0, 0xB0, 91, 52}}, "Reverb=52"},
        {"chorus", {{0, 0xB0, 93, 53}}, "Chorus=53"},
        {"volume after time 0", {{1, 0xB0, 7, 50}}, ""},
        {"pitch bend", {{0, 0xE0, 7, 50}}, ""},
        {"a drum track without a program", {{0, 0x99, 36, 100}, {120, 0x89, 36, 0}}, "Channel=9"},
        {"the first program of the notes' channel",
         {{0, 0xC2, 32, 0}, {0, 0x92, 40, 90}, {480, 0xC2, 33, 0}},
         "Channel=2 Patch=32"},
        {"a program after the first note", {{0, 0x92, 40, 90}, {480, 0xC2, 33, 0}}, "Channel=2 Patch=33"},
        {"a program of another channel", {{0, 0xC0, 5, 0}, {0, 0x94, 60, 100}}, "Channel=4"},
        {"volume of the notes' channel",
         {{0, 0xB1, 7, 40}, {0, 0xB2, 7, 50}, {0, 0x92, 40, 90}},
         "Channel=2 Volume=50"},
        {"a note of velocity 0 names no channel", {{0, 0x95, 60, 0}, {0, 0xB0, 7, 50}}, "Volume=50"},
        // What the channel plays its first note with: the levels set up to
        // that note (here a few ticks in, as after a reset message), the
        // last of each; a change after it is not the channel's level.
        {"levels set a few ticks before the first note",
         {{5, 0xB3, 7, 90}, {5, 0xB3, 10, 30}, {6, 0xB3, 91, 20}, {6, 0xB3, 93, 10}, {6, 0xB3, 7, 80},
          {10, 0x93, 60, 100}, {20, 0xB3, 7, 30}},
         "Channel=3 Chorus=10 Pan=30 Reverb=20 Volume=80"},
        {"a level at the first note's tick", {{480, 0x92, 60, 100}, {480, 0xB2, 7, 70}}, "Channel=2 Volume=70"},
        {"a level after the first note", {{0, 0x92, 60, 100}, {1, 0xB2, 7, 70}}, "Channel=2"},
        {"levels of another channel before the note",
         {{5, 0xB1, 7, 40}, {5, 0xB2, 7, 50}, {10, 0x92, 40, 90}},
         "Channel=2 Volume=50"},
    };
    for (const Case& c : cases) {
        Track track;
        ProbeInstrument* instrument = track.Instrument();
        std::vector<MidiEvent> events = c.events;
        track.MidiToData(events.data(), int(events.size()));
        QStringList settings;
        for (auto it = instrument->Settings.begin(); it != instrument->Settings.end(); ++it)
            settings << it.key() + QLatin1Char('=') + QString::number(it.value());
        EXPECT_EQ(settings.join(QLatin1Char(' ')), QString::fromLatin1(c.settings)) << c.name;
    }
}

TEST(TrackRecording, TheFirstTrackTakesTheNoteOffsAndMarksThem)
{
    MidiEvent on{100, 0x95, 64, 80}, other{150, 0x80, 65, 0}, off{340, 0x83, 64, 0}, late{400, 0x90, 70, 50};
    TMidiEventVector received{&on, &other, &off, &late};
    Track first, second;
    first.MidiToData(received);
    second.MidiToData(received);
    EXPECT_EQ(first.Describe(), QStringLiteral("100+240:64/80 400+120:70/50"));
    EXPECT_EQ(first.Notes[0]->Channel, 0);
    EXPECT_EQ(off.Status, 0x16);
    EXPECT_EQ(other.Status, 0x80);
    // The same list again finds the end used: the input hands each track a
    // copy of its own for that reason.
    EXPECT_EQ(second.Describe(), QStringLiteral("100+120:64/80 400+120:70/50"));
}

TEST(TrackRecording, EachNoteEndsAtTheFirstLaterUnusedEndOfItsPitch)
{
    struct Case {
        const char* name;
        std::vector<MidiEvent> events;
        const char* notes;
    };
    const Case cases[] = {
        {"on and off", {{100, 0x90, 64, 80}, {340, 0x80, 64, 0}}, "100+240:64/80"},
        {"a Note On of velocity 0 ends a note", {{0, 0x90, 60, 90}, {200, 0x90, 60, 0}}, "0+200:60/90"},
        {"a Note On of velocity 0 alone makes nothing", {{0, 0x90, 60, 0}}, ""},
        {"repeated pitch: the oldest open note ends first",
         {{0, 0x90, 60, 90}, {100, 0x91, 60, 80}, {200, 0x80, 60, 0}, {300, 0x82, 60, 0}},
         "0+200:60/90 100+200:60/80"},
        {"an end before its Note On is not used", {{0, 0x80, 60, 0}, {10, 0x90, 60, 70}}, "10+120:60/70"},
        {"other pitches and kinds are ignored",
         {{0, 0x90, 60, 70}, {5, 0xB0, 60, 1}, {10, 0x80, 61, 0}, {50, 0x80, 60, 0}}, "0+50:60/70"},
        {"interleaved pitches",
         {{0, 0x90, 60, 70}, {10, 0x90, 64, 71}, {20, 0x80, 64, 0}, {40, 0x80, 60, 0}}, "0+40:60/70 10+10:64/71"},
    };
    for (const Case& c : cases) {
        std::vector<MidiEvent> events = c.events;
        TMidiEventVector received;
        for (MidiEvent& event : events)
            received.push_back(&event);
        Track track;
        track.MidiToData(received);
        EXPECT_EQ(track.Describe(), QString::fromLatin1(c.notes)) << c.name;
    }
}

TEST(TrackNotesIn, EveryRecordBecomesANote)
{
    Track track;
    MidiNote a{0, 480, 0x90, 60, 100, 75}, b{480, 240, 0, 62, 90, 100};
    track.MidiToData(TMidiNoteVector{&a, &b});
    EXPECT_EQ(track.Describe(), QStringLiteral("0+480:60/100 480+240:62/90"));
    EXPECT_EQ(track.Notes[0]->Articulation, 75);
    EXPECT_EQ(track.Notes[0]->Pressure, 64);
}

TEST(TrackExport, HeaderNotesAndOrder)
{
    struct Case {
        const char* name;
        bool instrument;
        int patch;      // -1: not set; 255 is stored as -1
        bool header;
        const char* expected;
        int count;
        bool allocated;
    };
    const Case cases[] = {
        {"empty, program", true, 5, true, "0 c2 5 0, 0 b2 7 64, 0 b2 10 64, 0 b2 91 0, 0 b2 93 0", 5, true},
        {"empty, no header", true, 5, false, "", 0, true},
        {"empty, no program", true, 255, true, "0 b2 7 64, 0 b2 10 64, 0 b2 91 0, 0 b2 93 0", 4, true},
        {"patch above 127", true, 200, true, "0 c2 0 0, 0 b2 7 64, 0 b2 10 64, 0 b2 91 0, 0 b2 93 0", 5, true},
        {"empty, no instrument", false, 0, true, "", 0, false},
    };
    for (const Case& c : cases) {
        Track track;
        if (c.instrument) {
            ProbeInstrument* instrument = track.Instrument();
            instrument->SetAttributeValue(QStringLiteral("Channel"), 2);
            instrument->SetAttributeValue(QStringLiteral("Patch"), c.patch);
        }
        int count = -1;
        bool allocated = false;
        EXPECT_EQ(Export(track, c.header, &count, &allocated), QString::fromLatin1(c.expected)) << c.name;
        EXPECT_EQ(count, c.count) << c.name;
        EXPECT_EQ(allocated, c.allocated) << c.name;
    }
}

TEST(TrackExport, NotesGoOutAsNoteOnNoteOffAndPressureInTheExportOrder)
{
    Track track;
    ProbeInstrument* instrument = track.Instrument();
    instrument->SetAttributeValue(QStringLiteral("Patch"), 255);
    instrument->SetAttributeValue(QStringLiteral("Transpose"), -2);
    track.Add(240, 240, 62, 90);           // ends where the next starts
    track.Add(0, 241, 64, 300, 50);        // releases at 120; volume's low byte
    track.Add(480, 10, 2);                 // 2 - 2 = 0: left out
    track.Add(480, 10, 70, 100, 100, nfSilent);
    track.Add(480, 240, 62, 80);
    EXPECT_EQ(Export(track, false),
              QStringLiteral("0 90 62 44, 120 a0 62 64, 120 80 62 44, 240 90 60 90, 480 a0 60 64, 480 80 60 90, "
                             "480 90 60 80, 720 a0 60 64, 720 80 60 80"));
}

// At one tick a note that ends there ends before a note of the same key
// starts there, so a repeated note is not cut by its own end; a note that
// starts and ends at that tick still ends after it starts.
TEST(TrackExport, AtOneTickANoteEndsBeforeTheSameKeyStartsAgain)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> notes;  // time and duration, pitch 60
        const char* expected;
    };
    const Case cases[] = {
        {"legato quarters", {{0, 240}, {240, 240}},
         "0 90 60 100, 240 a0 60 64, 240 80 60 100, 240 90 60 100, 480 a0 60 64, 480 80 60 100"},
        {"listed in reverse", {{240, 240}, {0, 240}},
         "0 90 60 100, 240 a0 60 64, 240 80 60 100, 240 90 60 100, 480 a0 60 64, 480 80 60 100"},
        {"a note without length", {{0, 0}}, "0 90 60 100, 0 a0 60 64, 0 80 60 100"},
        {"one without length where another ends", {{0, 240}, {240, 0}},
         "0 90 60 100, 240 a0 60 64, 240 80 60 100, 240 90 60 100, 240 a0 60 64, 240 80 60 100"},
    };
    for (const Case& c : cases) {
        Track track;
        for (const auto& [time, duration] : c.notes)
            track.Add(time, duration, 60, 100);
        EXPECT_EQ(Export(track, false), QString::fromLatin1(c.expected)) << c.name;
    }
}

TEST(TrackExport, PitchesOutsideOneTo127AreLeftOut)
{
    struct Case {
        int pitch;
        int transpose;
        bool out;
    };
    const Case cases[] = {{120, 8, false}, {119, 8, true}, {0, 0, false}, {1, 0, true}, {5, -5, false}, {127, 0, true},
                         {-7, 0, false}, {-7, 10, true}, {130, 0, false}, {130, -5, true}};
    for (const Case& c : cases) {
        Track track;
        track.Instrument()->SetAttributeValue(QStringLiteral("Transpose"), c.transpose);
        track.Add(0, 10, c.pitch);
        int count = 0;
        Export(track, false, &count);
        EXPECT_EQ(count, c.out ? 3 : 0) << c.pitch << " + " << c.transpose;
    }
}

TEST(TrackPlayback, TheQueueGetsThreeEventsPerNoteThatStartsInTheRange)
{
    Track track;
    PoolDevice device;
    ProbeInstrument* instrument = track.Instrument();
    instrument->Device = &device;
    instrument->SetAttributeValue(QStringLiteral("Channel"), 1);
    track.Add(0, 240, 60);
    track.Add(240, 240, 62);
    track.Add(480, 240, 64);  // starts at the range's end
    TMidiEventSet queue;
    track.DataToMidi(queue, 0, 480);
    // A note's end, its key pressure then its Note Off, goes out before a
    // Note On of the same time.
    EXPECT_EQ(Queue(queue), QStringLiteral("0 91 60 100, 240 a1 60 64, 240 81 60 100, 240 91 62 100, "
                                           "480 a1 62 64, 480 81 62 100"));
    EXPECT_EQ(device.Pool.size(), 6u);

    Track silent;
    TMidiEventSet none;
    silent.Add(0, 10, 60);
    silent.DataToMidi(none, 0, 100);
    EXPECT_TRUE(none.empty()) << "no instrument, no events";
}

// The playback queue holds the notes of one tick in the order a file track
// writes them: a key repeated legato ends before it starts again, and a note
// without length ends after it starts, also when its end comes from another
// window's call or another track on the channel.
TEST(TrackPlayback, AtOneTickTheQueueOrdersNotesAsTheFileTrackDoes)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> notes;  // time and duration, pitch 60
        int split;                               // the second call's range starts here
        const char* expected;
    };
    const Case cases[] = {
        {"legato quarters", {{0, 240}, {240, 240}}, 480,
         "0 90 60 100, 240 a0 60 64, 240 80 60 100, 240 90 60 100, 480 a0 60 64, 480 80 60 100"},
        {"legato quarters in two windows", {{0, 240}, {240, 240}}, 240,
         "0 90 60 100, 240 a0 60 64, 240 80 60 100, 240 90 60 100, 480 a0 60 64, 480 80 60 100"},
        {"listed in reverse", {{240, 240}, {0, 240}}, 480,
         "0 90 60 100, 240 a0 60 64, 240 80 60 100, 240 90 60 100, 480 a0 60 64, 480 80 60 100"},
        {"a note without length", {{0, 0}}, 480, "0 90 60 100, 0 a0 60 64, 0 80 60 100"},
        {"one without length where another ends", {{0, 240}, {240, 0}}, 240,
         "0 90 60 100, 240 a0 60 64, 240 80 60 100, 240 90 60 100, 240 a0 60 64, 240 80 60 100"},
    };
    for (const Case& c : cases) {
        Track track;
        PoolDevice device;
        track.Instrument()->Device = &device;
        for (const auto& [time, duration] : c.notes)
            track.Add(time, duration, 60, 100);
        TMidiEventSet queue;
        track.DataToMidi(queue, 0, c.split);
        track.DataToMidi(queue, c.split, 480);
        EXPECT_EQ(Queue(queue), QString::fromLatin1(c.expected)) << c.name;
        EXPECT_EQ(Queue(queue), Export(track, false)) << c.name << ": as the file track";
    }

    // The same key on one channel from two tracks: the one that ends is
    // asked last and still ends first.
    Track first, second;
    PoolDevice device;
    first.Instrument()->Device = second.Instrument()->Device = &device;
    first.Add(240, 240, 60, 90);
    second.Add(0, 240, 60, 100);
    TMidiEventSet queue;
    first.DataToMidi(queue, 0, 480);
    second.DataToMidi(queue, 0, 480);
    EXPECT_EQ(Queue(queue), QStringLiteral("0 90 60 100, 240 a0 60 64, 240 80 60 100, 240 90 60 90, "
                                           "480 a0 60 64, 480 80 60 90"));
}

TEST(TrackNotesOut, NotesInTheRangeComeOutLongerFirst)
{
    Track track;
    track.Instrument()->SetAttributeValue(QStringLiteral("Transpose"), 1);
    track.Add(100, 120, 60, 90, 50);
    track.Add(100, 480, 64, 300, 80);
    track.Add(0, 10, 50);   // at the range's start: in
    track.Add(200, 10, 55); // at its end: out
    TMidiNoteSet notes;
    track.DataToMidi(notes, 0, 200);
    QStringList out;
    for (const MidiNote* n : notes)
        out << QStringLiteral("%1+%2:%3/%4/%5")
                   .arg(n->Time)
                   .arg(n->Duration)
                   .arg(int(n->Note))
                   .arg(int(n->Velocity))
                   .arg(int(n->Articulation));
    EXPECT_EQ(out.join(QLatin1Char(' ')), QStringLiteral("0+10:51/100/100 100+480:65/44/80 100+120:61/90/50"));
    for (MidiNote* n : notes)
        delete n;
}

}  // namespace
