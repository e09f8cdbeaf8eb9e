// The algorithmic scales: see themeparms.h.
#include "themeparms.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "abstrfactory.h"
#include "abstrmusicobject.h"
#include "bytestream.h"
#include "kvblocktext.h"
#include "kvsectionparms.h"
#include "themesform.h"

namespace kvalgoscales {

namespace {

const char* const kImageResource = ":/KVAlgoScales01/IMAGE0";
// Roots drawn in the algorithmic modes range over 0..12.
constexpr int kHighestDrawnRoot = 12;

// Returns the address of RootMode; readEvent and writeEvent step kSettings values on from it, in
// the order the struct declares them: RootMode, StartRoot, the three duration bounds, then
// BeatMode.
int16_t* settingsOf(TThemeEvent& e) { return &e.RootMode; }
constexpr int kSettings = 6;

// Smallest event: four words, two empty lists, an empty entry count, the
// settings and a one-byte name.
constexpr int kSmallestEvent = 16 + 8 + 4 + 12 + 5;

// Reads one event in exactly the order writeEvent writes it: the two byte lists, the entry count
// and its chords, the six settings, then the name.
void readEvent(KVByteReader& r, TThemeEvent& e)
{
    e.ScaleTypeList = kvReadByteList(r);
    e.RootSteps = kvReadByteList(r);
    const int types = kvReadEntryCount(r);
    for (int i = 0; i < types; ++i)
        e.ScaleTypes[i] = kvReadFVChord(r);
    int16_t* settings = settingsOf(e);
    for (int i = 0; i < kSettings; ++i)
        settings[i] = r.ReadI16();
    e.Name = kvReadBlockText(r);
    // Matches what FormClose stores for an emptied list, so the root range that SetVariableRanges
    // works out as the list size minus one is at least 0 here.
    if (e.RootSteps.empty())
        e.RootSteps = {5};
}

void writeEvent(KVByteWriter& w, const TThemeEvent& e)
{
    kvWriteByteList(w, e.ScaleTypeList);
    kvWriteByteList(w, e.RootSteps);
    // Always writes the full entry count and every element of ScaleTypes, whatever count the block
    // held when it was read.
    w.WriteI32(kvHarmonyEntries);
    for (const TFVChord& c : e.ScaleTypes)
        kvWriteFVChord(w, c);
    const int16_t* settings = settingsOf(const_cast<TThemeEvent&>(e));
    for (int i = 0; i < kSettings; ++i)
        w.WriteI16(settings[i]);
    kvWriteBlockText(w, e.Name);
}

}  // namespace

// The three variables come in the order of TScaleVariable, which is how Variables is indexed by
// svScaleRoot, svScaleType and svScaleDuration below.
TThemeParms::TThemeParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags)
    : TKVHarmonyAlgo(factory, parmTypeID, parmTypeFlags, kImageResource,
                     {{"Scale Root", 0, 0, 0, 0}, {"Scale Type", 0, 0, 0, 0}, {"Scale Duration", 32, 1, 1, 1}},
                     "Scale ")
{
}

TAbstrParameters* TThemeParms::Clone() const { return CloneKind(*this); }

TAbstrParameters::CompState TThemeParms::PreCompose(TAbstrCompEnvironment& env, int start, int end)
{
    // 240 ticks per beat stays in force when the owner's root is missing or gives no positive
    // TicksPerBeat.
    int perBeat = 240;
    if (TAbstrMusicObject* root = RootOf(Owner)) {
        QVariant value;
        root->GetAttributeValue(QStringLiteral("TicksPerBeat"), value);
        // A root without the meter's attributes measures as none does.
        if (value.toInt() > 0)
            perBeat = value.toInt();
    }
    {
        // The reset is made under the lock so that a Compose holding it sees all of it or none of
        // it. Clearing CurrentEvent makes the first event found in the run count as new.
        std::lock_guard<std::recursive_mutex> guard(Lock);
        CurrentEvent = nullptr;
        CompTime = 0;
        Root = 0;
        TicksPerBeat = perBeat;
    }
    return TKVVectorAlgo::PreCompose(env, start, end);
}

// In modes 2 and 3 the root is drawn as a number from 0 to 12; in the other modes it is drawn as a
// position in RootSteps, so three steps give a range of 0..2. The type range is likewise a
// position in ScaleTypeList.
void TThemeParms::SetVariableRanges()
{
    if (CurrentEvent) {
        const TThemeEvent& e = *CurrentEvent;
        TVariablePropertiesEx& root = *Variables[svScaleRoot];
        root.Maximum = root.DefaultHigh =
            e.RootMode == 2 || e.RootMode == 3 ? kHighestDrawnRoot : int32_t(e.RootSteps.size()) - 1;
        root.DefaultLow = root.DefaultStart = 0;
        TVariablePropertiesEx& type = *Variables[svScaleType];
        type.Maximum = type.DefaultHigh = int32_t(e.ScaleTypeList.size()) - 1;
        type.DefaultLow = type.DefaultStart = 0;
        TVariablePropertiesEx& duration = *Variables[svScaleDuration];
        duration.DefaultHigh = e.ScaleDurationHigh;
        duration.DefaultLow = e.ScaleDurationLow;
        duration.DefaultStart = e.ScaleDurationStart;
    }
    // Runs even when no event is current, in which case the ranges last set are the ones
    // initialised.
    InitCompUseParms();
}

TAbstrParameters::CompState TThemeParms::Compose(TAbstrCompEnvironment& env, int time)
{
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        // Only an active composition looks for an event, and only at or after CompTime, so a time
        // earlier than the last change finds nothing and keeps the scale.
        const TMEvent* found =
            CompositionState == csActive && time >= CompTime ? FindTMEvent(time, true) : nullptr;
        // A different event starts over: new ranges, a duration drawn in beats, the event's start
        // root, and the scale from type entry 0.
        if (found && found != CurrentEvent) {
            CurrentEvent = EventOf(found);
            CompTime = time;
            SetVariableRanges();
            // The draw is in beats and is turned into ticks: 4 beats × 240 gives 960. The product
            // is formed in 64 bits and clamped so that a large draw cannot wrap.
            ScaleDuration = int(std::clamp<int64_t>(int64_t(Draw(env, svScaleDuration)) * TicksPerBeat, INT32_MIN,
                                                    INT32_MAX));
            Root = CurrentEvent->StartRoot;
            SetScale(env, 0);
        } else if (found && int64_t(time) - CompTime >= ScaleDuration) {
            ChangeScale(env, time);
        }
    }
    return TKVAlgoParameters::Compose(env, time);
}

// A refused beat changes nothing, so the change is tried again at the next
// step.
void TThemeParms::ChangeScale(TAbstrCompEnvironment& env, int time)
{
    const TThemeEvent& e = *CurrentEvent;
    if (!kvBeatAllows(env, e.BeatMode))
        return;
    // CompTime moves only once the beat is accepted, so the elapsed time keeps counting from the
    // last real change.
    CompTime = time;
    ScaleDuration =
        int(std::clamp<int64_t>(int64_t(Draw(env, svScaleDuration)) * TicksPerBeat, INT32_MIN, INT32_MAX));
    // In modes 0 and 1 the root draw is a position in RootSteps, and a position outside the list
    // gives step 0. In modes 2 and 3 the draw itself is used. A zero step or position leaves Root
    // as it is.
    const int position = Draw(env, svScaleRoot);
    const bool listed = position >= 0 && size_t(position) < e.RootSteps.size();
    const int step = listed ? e.RootSteps[size_t(position)] : 0;
    switch (e.RootMode) {
    case 0:
        if (step > 0)
            Root = int16_t(step);
        break;
    case 1:
        if (step > 0)
            Root = kvCycleRoot(Root, step);
        break;
    case 2:
        if (position > 0)
            Root = int16_t(position);
        break;
    case 3:
        if (position > 0)
            Root = kvCycleRoot(Root, position);
        break;
    default:
        break;
    }
    // The type draw picks an entry of ScaleTypeList, whose value selects one of the event's scale
    // types; a draw outside the list keeps the current scale.
    const int t = Draw(env, svScaleType);
    if (t >= 0 && size_t(t) < e.ScaleTypeList.size())
        SetScale(env, e.ScaleTypeList[size_t(t)]);
}

// Pitches are absolute: the environment's pitch for scale degree Root plus each interval, so a
// base of 60 with intervals 0, 2, 4 gives 60, 62, 64.
void TThemeParms::SetScale(TAbstrCompEnvironment& env, int scaleType)
{
    // An entry past the eight scale types sets none.
    if (Root <= 0 || !CurrentEvent || scaleType < 0 || scaleType >= kvHarmonyEntries)
        return;
    const std::vector<uint8_t>& intervals = CurrentEvent->ScaleTypes[scaleType].Intervals;
    if (intervals.empty())
        return;
    const int32_t base = env.GetScaleDegreePitch(Root);
    // Cleared first so that no pitch of the previous scale carries over into the new one.
    ScalePitches.clear();
    for (uint8_t i : intervals)
        ScalePitches.push_back(int16_t(base + i));
    env.SetScalePitches(ScalePitches);
}

int TThemeParms::SaveToStream(unsigned char** buffer, int) const
{
    return SaveBlock(buffer, kScalesLayout, 0, writeEvent);
}

void TThemeParms::LoadFromStream(unsigned char* buffer, int size)
{
    // kSmallestEvent, 16 + 8 + 4 + 12 + 5 = 45 bytes, is passed to LoadBlock with the layout
    // number; readEvent must keep the field order that writeEvent uses.
    LoadBlock(buffer, size, kScalesLayout, 0, kSmallestEvent, readEvent);
}

void TThemeParms::RunEditor(TThemeEvent* event) const
{
    RunForm<TThemeForm, TThemeParms>(event);
}

}  // namespace kvalgoscales
