// The controller track: see controllerparms.h. The state block is in
// controllerstream.cpp, the window in controllerform.cpp.
#include "controllerparms.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <memory>

#include "absmusicform.h"
#include "abstrcompenv.h"
#include "abstrfactory.h"
#include "controllerform.h"
#include "kvkindpicture.h"

namespace kvcontrollers {

namespace {

// Qt resource path of the track's kind picture, loaded once in the constructor.
const char* const kImageResource = ":/KV06Controllers/IMAGE0";

// Status bytes with the channel nibble cleared; Compose ORs a lane's channel into the low four
// bits.
enum : uint8_t { kPitchWheel = 0xE0, kChannelPressure = 0xD0, kControlChange = 0xB0 };

// The order of a file's records at one tick: status, then the data bytes.
bool exportOrder(const MidiEvent& a, const MidiEvent& b)
{
    // Times are compared as signed 32-bit values, so a stored time of 2^31 or more sorts before
    // time 0.
    if (a.Time != b.Time)
        return int32_t(a.Time) < int32_t(b.Time);
    if (a.Status != b.Status)
        return a.Status < b.Status;
    if (a.Data1 != b.Data1)
        return a.Data1 < b.Data1;
    return a.Data2 < b.Data2;
}

}  // namespace

// Items 0 and 1 (pitch wheel, channel pressure) carry no controller number; SetController relies
// on that order by copying the number only from item 2 onward.
const TControllerItem kControllers[kControllerCount] = {
    {"Pitch Wheel Change", kPitchWheel, 0},
    {"Channel Pressure", kChannelPressure, 0},
    {"Modulation Controller", kControlChange, 1},
    {"Breath Controller", kControlChange, 2},
    {"Foot Controller", kControlChange, 4},
    {"Portamento Time", kControlChange, 5},
    {"Main Volume", kControlChange, 7},
    {"Balance Controller", kControlChange, 8},
    {"Pan Controller", kControlChange, 10},
    {"Expression Controller", kControlChange, 11},
    {"Damper Pedal - Sustain", kControlChange, 64},
    {"Portamento  - On/Off", kControlChange, 65},
    {"Sostenuto  - On/Off", kControlChange, 66},
    {"Soft Pedal", kControlChange, 67},
    {"Hold 2  - On/Off", kControlChange, 69},
    {"External Effects Depth", kControlChange, 91},
    {"Tremolo Depth", kControlChange, 92},
    {"Chorus Depth", kControlChange, 93},
    {"Celeste Depth", kControlChange, 94},
    {"Phaser Depth", kControlChange, 95},
};

const QString& TTrackParms::LaneName(int index)
{
    // Static, so the returned references stay valid for the whole program; an index outside 0..7
    // gets the default-constructed QString instead.
    static const QString names[kLaneCount] = {
        QStringLiteral("Ctrl 1"), QStringLiteral("Ctrl 2"), QStringLiteral("Ctrl 3"), QStringLiteral("Ctrl 4"),
        QStringLiteral("Ctrl 5"), QStringLiteral("Ctrl 6"), QStringLiteral("Ctrl 7"), QStringLiteral("Ctrl 8"),
    };
    static const QString none;
    return index >= 0 && index < kLaneCount ? names[index] : none;
}

// Every lane starts at range 0..127 with step 1, start 64 and a change limit of 100. Its index
// comes from the engine for its name, or is its position when there is no engine.
TTrackParms::TTrackParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags)
    : TKVEventTrack(factory, parmTypeID, parmTypeFlags)
{
    Bitmap = kvKindPicture(QString::fromLatin1(kImageResource));
    Variables.reserve(kLaneCount);
    for (int i = 0; i < kLaneCount; ++i) {
        auto lane = std::make_unique<TLaneRecord>();
        lane->Owner = this;
        lane->VariableIndex = RegisterLane(i);
        lane->Maximum = 127;
        lane->Minimum = 0;
        lane->Step = 1;
        lane->SetHigh = 127;
        lane->SetLow = 0;
        lane->SetStart = 64;
        lane->SetChangeLimit = 100;
        lane->DefaultChangeLimit = 100;
        // The record is pushed while the unique_ptr still owns it, so a throwing push_back cannot
        // leak it. Only after that does Variables take ownership; FreeLanes deletes it later.
        Variables.push_back(lane.get());
        lane.release();
    }
}

TTrackParms::~TTrackParms()
{
    // Any editor window of this track is closed before FreeLanes deletes the lane records.
    TObjectDialog::CloseFor(this);
    FreeLanes();
}

void TTrackParms::FreeLanes()
{
    // Each entry was made as a TLaneRecord in the constructor, so it is deleted through that type.
    for (TVariablePropertiesEx* v : Variables)
        delete static_cast<TLaneRecord*>(v);
    Variables.clear();
}

// Without an engine (a test, a tool) the lanes still need distinct indexes
// for FindVariable; their position serves.
int TTrackParms::RegisterLane(int index) const
{
    TAbstrCompositionEngine* engine = d_factory ? d_factory->GetCompositionEngine() : nullptr;
    return engine ? engine->RegisterVariable(LaneName(index)) : index;
}

TLaneRecord* TTrackParms::Lane(int index) const
{
    // The bound is the vector's size, not kLaneCount, so an index past the lanes actually held
    // gives null.
    return index >= 0 && size_t(index) < Variables.size() ? static_cast<TLaneRecord*>(Variables[size_t(index)])
                                                          : nullptr;
}

void TTrackParms::SetController(TLaneRecord& lane, int item)
{
    if (item < 0 || item >= kControllerCount)
        return;
    lane.ControllerIndex = item;
    lane.StatusByte = kControllers[item].StatusByte;
    // Item 6 ("Main Volume") gives status 0xB0 and number 7. Items 0 and 1 leave the lane's old
    // ControllerNumber in place, which Compose ignores for those two statuses.
    if (item >= 2)
        lane.ControllerNumber = kControllers[item].ControllerNumber;
}

TAbstrParameters* TTrackParms::Clone() const
{
    // The copy is made by a round trip through the state block. SaveToStream resets this track's
    // lanes from their defaults as a side effect.
    std::unique_ptr<TTrackParms> copy(new TTrackParms(d_factory, ParmTypeID, ParmTypeFlags));
    unsigned char* raw = nullptr;
    const int size = SaveToStream(&raw, 0);
    // The block and the copy are freed if LoadFromStream throws.
    std::unique_ptr<unsigned char[]> block(raw);
    copy->LoadFromStream(block.get(), size);
    return copy.release();
}

void TTrackParms::ShowEditor()
{
    // The form is made once and kept in EditorForm; later calls reuse it.
    if (!EditorForm)
        EditorForm = new TTrackParmsForm(this);
    TKVParameters::ShowEditor();
}

// Always eight, whatever the base class holds.
int TTrackParms::GetVariableCount() const { return kLaneCount; }

const QString& TTrackParms::GetVariableName(int index) const
{
    return index >= 0 && index < kLaneCount ? LaneName(index) : TKVParameters::GetVariableName(index);
}

bool TTrackParms::GetVariableValue(TVariableProperties& record, int variableIndex) const
{
    // Holding the settings lock keeps an engine read or write of a lane from landing inside a
    // composing step. The mutex is recursive, so a call from within a locked step does not
    // deadlock.
    auto lock = LockSettings();
    return TKVParameters::GetVariableValue(record, variableIndex);
}

bool TTrackParms::SetVariableValue(const TVariableProperties& record, int variableIndex) const
{
    auto lock = LockSettings();
    return TKVParameters::SetVariableValue(record, variableIndex);
}

bool TTrackParms::ResetVariable(int variableIndex) const
{
    auto lock = LockSettings();
    return TKVParameters::ResetVariable(variableIndex);
}

TAbstrParameters::CompMode TTrackParms::SetCompositionMode(CompMode mode) const
{
    auto lock = LockSettings();
    return TKVParameters::SetCompositionMode(mode);
}

void TTrackParms::ResetLanes(int time) const
{
    auto lock = LockSettings();
    for (int i = 0; i < kLaneCount; ++i) {
        TLaneRecord* v = Lane(i);
        if (!v)
            continue;
        // Only the vfPitchVariable bit survives; every other flag is dropped and vfJustReset is
        // set.
        v->Flags = (v->Flags & vfPitchVariable) | vfJustReset;
        v->SetHigh = v->DefaultHigh;
        v->SetLow = v->DefaultLow;
        v->SetStart = v->DefaultStart;
        v->SetChangeLimit = v->DefaultChangeLimit;
        v->High = v->SetHigh;
        v->Low = v->SetLow;
        // The live values come from the Set* values, which were just copied from the defaults.
        // Value and PreviousValue both start at the start value, so the first step sees no change.
        v->Value = v->PreviousValue = v->SetStart;
        v->ChangeLimit = v->SetChangeLimit;
        v->NextTime = time;
    }
}

TAbstrParameters::CompState TTrackParms::PreCompose(TAbstrCompEnvironment& env, int start, int end)
{
    {
        // The lock is scoped so it is released before the base PreCompose runs.
        auto lock = LockSettings();
        CompTime = start;  // set directly: the owner is not told
        StepTime = start;
        // In cmOff the lanes keep their state. cmReplace also deletes the events between start and
        // end before new ones are composed.
        if (CompositionMode != cmOff) {
            ResetLanes(start);
            if (CompositionMode == cmReplace)
                DeleteTMEventRange(start, end);
        }
    }
    return TKVParameters::PreCompose(env, start, end);
}

// Every lane asks for a step at its own grid, due or not, so the engine
// steps at each lane's next send.
TAbstrParameters::CompState TTrackParms::Compose(TAbstrCompEnvironment& env, int time)
{
    auto lock = LockSettings();
    // StepTime is recorded even when the mode stops the step below.
    StepTime = time;
    // Any mode other than replace or merge sends nothing and requests no times.
    if (CompositionMode != cmReplace && CompositionMode != cmMerge)
        return CompositionState;
    for (int i = 0; i < kLaneCount; ++i) {
        TLaneRecord* lane = Lane(i);
        if (!lane)
            continue;
        // A lane is due only when its NextTime equals this step's time exactly. A status byte of 0
        // marks the lane off, yet it still requests its time below.
        if (lane->NextTime == time && lane->StatusByte != 0) {
            // A density of 100 sends at every due step, though the draw
            // (0..100) is made all the same.
            const int r = KVRandom(100);
            if (r < lane->Density || lane->Density >= 100) {
                TMusicEvent e;
                e.Time = lane->NextTime;
                e.Duration = 0;
                // The channel is masked to four bits: status 0xB0 with channel 3 gives 0xB3, and
                // channel 17 gives 0xB1.
                e.Status = uint8_t(lane->StatusByte | (lane->Channel & 0x0F));
                // The mapped value is truncated to its low eight bits.
                const auto v = uint8_t(env.MapVariable(*lane));
                switch (lane->StatusByte) {
                case kPitchWheel:
                    e.Data1 = 0;
                    e.Data2 = v;
                    break;
                case kChannelPressure:
                    e.Data1 = v;
                    e.Data2 = 0;
                    break;
                default:
                    e.Data1 = lane->ControllerNumber;
                    e.Data2 = v;
                    break;
                }
                AppendEvent(e);
            }
            // The grid advances whether or not the draw sent. A Quanta below 10 (0, say) still
            // advances by kMinQuanta, 10 ticks, so the lane cannot stay at one time.
            lane->NextTime += std::max<int>(lane->Quanta, kMinQuanta);
        }
        env.RequestTime(lane->NextTime);
    }
    return CompositionState;
}

void TTrackParms::Display(TAbstrMusicForm& view, const TDataDisplayInfo& info, QRect& row, int from,
                          int to) const
{
    TTimelineInfo timeline;
    view.GetTimelineInfo(timeline);
    QPainter* canvas = timeline.Canvas;
    // Without a canvas nothing is drawn.
    if (!canvas)
        return;
    const QPen kept = canvas->pen();
    canvas->setPen(kvTrackPen(kept, info));
    // Line height is Data2 / 128 of the row: 64 draws at 0.5, 127 at about 0.99.
    DrawEventLines(view, row, from, to, [](const TMusicEvent& e) { return e.Data2 / 128.0; });
    canvas->setPen(kept);
}

bool TTrackParms::FillRecord(const TMusicEvent& event, MidiEvent& record) const
{
    record.Time = uint32_t(event.Time);
    record.Status = event.Status;
    record.Data1 = event.Data1;
    record.Data2 = event.Data2;
    // Reserved travels as the record's third data byte. Every event is accepted, since the result
    // is always true.
    record.Data3 = event.Reserved;
    return true;
}

// Every record is sorted, the last one too.
int TTrackParms::DataToMidi(MidiEvent** events, bool) const
{
    MidiEvent* raw = nullptr;
    const int count = ExportRecords(&raw);
    // stable_sort keeps records that compare equal in their export order.
    if (count > 1)
        std::stable_sort(raw, raw + count, exportOrder);
    // With a null out-pointer the buffer is freed at once and only the count is returned.
    if (events)
        *events = raw;
    else
        delete[] raw;
    return count;
}

void TTrackParms::DataToMidi(TMidiEventSet& events, int start, int end) const
{
    PlayRecords(events, start, end);
}

// Controller data is neither imported from MIDI files nor recorded.
void TTrackParms::MidiToData(MidiEvent*, int) {}
// Both overloads leave the track unchanged.
void TTrackParms::MidiToData(const TMidiEventVector&) {}

int TTrackParms::GetTMEPropertyCount() const { return 4; }

int TTrackParms::GetTMEPropertyInfo(TMEPropertySpecs&, QString& name, int index) const
{
    static const char* const names[4] = {"Start", "Duration", "Controller", "Value"};
    // An index outside 0..3 leaves name untouched; the result is 0 either way.
    if (index >= 0 && index < 4)
        name = QString::fromLatin1(names[index]);
    return 0;
}

// Neither accessor reads or writes a property; both return 0 and leave value untouched.
int TTrackParms::GetTMEPropertyValue(const TMEvent*, const QString&, QVariant&) const { return 0; }
int TTrackParms::SetTMEPropertyValue(const TMEvent*, const QString&, const QVariant&) const { return 0; }

}  // namespace kvcontrollers
