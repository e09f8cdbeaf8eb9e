// Keys, scales and chord maps of the composition environment, and fitting
// pitches to them. A map sends every pitch to the nearest chord or scale
// pitch at or below it, so fitting at each compose step is one lookup.
#include "harmony.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include "abstrdbconnect.h"

namespace KVHarmony {

namespace {

constexpr int kKeyMapSize = 132;   // 11 octaves of a key's scale
constexpr int kListMapSize = 130;  // a map built from a pitch list
constexpr int kResetMapSize = 128; // the chromatic identity of a new run
constexpr int kReservedList = 36;
// A list's map is built 12 entries beyond its size so that the octave below
// its first pitch can be filled from entries that the map itself does not keep.
constexpr int kListBuildSize = kListMapSize + 12;
constexpr int16_t kHighestFirstPitch = 127;

constexpr int8_t kTonic[2][15] = {
    {0, 7, 2, 9, 4, 11, 6, 1, 5, 10, 3, 8, 1, 6, 11},
    {9, 4, 11, 6, 1, 8, 3, 10, 2, 7, 0, 5, 10, 3, 8},
};

// The key's scale read from the mode's degree upward over one octave; the
// minor scale has the major sixth.
constexpr int8_t kDefaultScale[2][7][7] = {
    {
        {0, 2, 4, 5, 7, 9, 11},
        {2, 4, 5, 7, 9, 11, 12},
        {4, 5, 7, 9, 11, 12, 14},
        {5, 7, 9, 11, 12, 14, 16},
        {7, 9, 11, 12, 14, 16, 17},
        {9, 11, 12, 14, 16, 17, 19},
        {11, 12, 14, 16, 17, 19, 21},
    },
    {
        {0, 2, 3, 5, 7, 9, 10},
        {2, 3, 5, 7, 9, 10, 12},
        {3, 5, 7, 9, 10, 12, 14},
        {5, 7, 9, 10, 12, 14, 15},
        {7, 9, 10, 12, 14, 15, 17},
        {9, 10, 12, 14, 15, 17, 19},
        {10, 12, 14, 15, 17, 19, 21},
    },
};

enum class TListShape {
    TooShort,  // fewer than two pitches: the list is kept, its map is not rebuilt
    Usable,
    Damaged,   // not rising, or starting outside the pitch range: refused whole
};

// A map repeats a list every span octaves, so a list whose last pitch is not
// above its first could never be laid out; a falling middle or a negative
// start would give a map that is not the nearest pitch at or below.
TListShape listShape(const TPitchList& p)
{
    if (p.size() < 2)
        return TListShape::TooShort;
    if (p.front() < 0 || p.front() > kHighestFirstPitch || p.back() <= p.front())
        return TListShape::Damaged;
    for (size_t i = 1; i < p.size(); ++i) {
        if (p[i] < p[i - 1])
            return TListShape::Damaged;
    }
    return TListShape::Usable;
}

int16_t clampPitch(int32_t pitch)
{
    return int16_t(std::clamp<int32_t>(pitch, std::numeric_limits<int16_t>::min(),
                                       std::numeric_limits<int16_t>::max()));
}

// The list must be usable (listShape). Above the first pitch every entry is
// the nearest pitch of the list, repeated every span octaves, at or below it;
// below it only the octave just under the first pitch is filled, an octave
// down from the entries above, and the rest stays 0.
void buildListMap(TPitchList& map, const TPitchList& p)
{
    int16_t work[kListBuildSize] = {};
    const int first = p.front();
    const int span = (p.back() - first + 11) / 12;
    int c = 0;
    for (int k = 0; k < 12 && c < kListBuildSize; k += span) {
        for (int16_t pitch : p) {
            const int s = pitch + 12 * k;
            for (int i = c; i < s && i < kListBuildSize; ++i)
                work[i] = int16_t(c);
            c = s;
            if (c >= kListBuildSize)
                break;
        }
    }
    for (int i = 0; i < first; ++i) {
        if (work[i + 12] > 12)
            work[i] = int16_t(work[i + 12] - 12);
    }
    map.assign(work, work + kListMapSize);
}

void rebuildChordMap(THarmonyState& h)
{
    if (listShape(h.Chord) == TListShape::Usable)
        buildListMap(h.ChordMap, h.Chord);
}

void rebuildScaleMap(THarmonyState& h)
{
    if (listShape(h.Scale) != TListShape::Usable)
        return;
    if (h.Scale.front() >= 12) {
        for (int16_t& pitch : h.Scale)
            pitch = int16_t(pitch - 12);
    }
    buildListMap(h.ScaleMap, h.Scale);
}

// Only a scale that follows the key is rebuilt; with the key unset, or a
// tonality that has no default scale, the scale stays as it is.
void rebuildKeyScale(THarmonyState& h)
{
    if (h.ScaleKey != 0 || h.KeySignature == -1 || h.Tonality == -1)
        return;
    if (h.Tonality != 0 && h.Tonality != 1)
        return;
    const int tonic = KeyTonic(h.KeySignature, h.Tonality);
    const int mode = h.Mode >= 0 && h.Mode <= 6 ? h.Mode : 0;
    const int8_t* offsets = kDefaultScale[h.Tonality][mode];
    const int lower = tonic + offsets[0] >= 12 ? 12 : 0;
    h.Scale.resize(7);
    unsigned classes = 0;
    for (int j = 0; j < 7; ++j) {
        const int pitch = tonic + offsets[j] - lower;
        h.Scale[j] = int16_t(pitch);
        classes |= 1u << (pitch % 12);
    }
    h.ScaleMap.resize(kKeyMapSize);
    int16_t below = 0;
    for (int i = 0; i < kKeyMapSize; ++i) {
        if (classes & (1u << (i % 12)))
            below = int16_t(i);
        h.ScaleMap[i] = below;
    }
}

enum class TFit { None, Chord, Scale };

TFit chooseFit(const THarmonyState& h, TPitchSource source)
{
    const bool strong = h.IsStrongBeat();
    TFit fit = TFit::None;
    switch (source) {
    case psChord: fit = TFit::Chord; break;
    case psScale: fit = TFit::Scale; break;
    case psChordOrScale: fit = strong ? TFit::Chord : TFit::Scale; break;
    case psChordOrAll: fit = strong ? TFit::Chord : TFit::None; break;
    case psScaleOrAll: fit = strong ? TFit::Scale : TFit::None; break;
    default: break;  // psAll, and sources nobody defined, leave the pitch alone
    }
    if (fit == TFit::Chord && h.ChordMap.empty())
        fit = TFit::Scale;
    return fit;
}

// A pitch outside the map has no entry and stays as it is.
int32_t lookup(const TPitchList& map, int32_t pitch)
{
    return pitch >= 0 && size_t(pitch) < map.size() ? map[size_t(pitch)] : pitch;
}

}  // namespace

int32_t KeyTonic(int8_t keySignature, int8_t tonality)
{
    if (keySignature < 0 || keySignature > 14 || (tonality != 0 && tonality != 1))
        return 0;
    return kTonic[tonality][keySignature];
}

void Reset(THarmonyState& h)
{
    h.KeySignature = -1;
    h.Tonality = -1;
    h.Mode = -1;
    h.MetricWeight = 0;
    h.MetricThreshold = 0;
    h.ChordKey = 0;
    h.ScaleKey = 0;
    h.Bass = -1;
    h.ChordMap.clear();
    h.Chord.clear();
    h.ChordMap.reserve(kKeyMapSize);
    h.ScaleMap.reserve(kKeyMapSize);
    h.Chord.reserve(kReservedList);
    h.Scale.reserve(kReservedList);
    h.ScaleMap.resize(kResetMapSize);
    for (int i = 0; i < kResetMapSize; ++i)
        h.ScaleMap[i] = int16_t(i);
    h.Scale.resize(12);
    for (int i = 0; i < 12; ++i)
        h.Scale[i] = int16_t(i);
}

void SetKey(THarmonyState& h, int8_t keySignature, int8_t tonality, int8_t mode)
{
    bool changed = false;
    auto take = [&changed](int8_t& field, int8_t value) {
        if (value != -2 && value != field) {
            field = value;
            changed = true;
        }
    };
    take(h.KeySignature, keySignature);
    take(h.Tonality, tonality);
    take(h.Mode, mode);
    if (changed)
        rebuildKeyScale(h);
}

int32_t GetHarmonyTone(THarmonyState& h, TACEPitchMap which, int8_t index)
{
    const TPitchList* tones = nullptr;
    if (which == TAbstrCompEnvironment::pmChord) {
        if (index == -1) {
            if (h.Bass != -1)
                return h.Bass;
            index = 0;
        }
        tones = &h.Chord;
    } else if (which == TAbstrCompEnvironment::pmScale) {
        tones = &h.Scale;
    } else {
        return 0;
    }
    if (tones->empty())
        return 0;
    size_t i = size_t(index);
    if (index < 0 || i >= tones->size())
        i = tones->size() - 1;
    return (*tones)[i];
}

void CollectHarmonyPitches(THarmonyState& h, int16_t top, int16_t bottom, TACEPitchMap which,
                           TPitchList& out)
{
    out.clear();
    if (which == TAbstrCompEnvironment::pmChord && h.ChordMap.empty())
        which = TAbstrCompEnvironment::pmScale;
    if (which != TAbstrCompEnvironment::pmChord && which != TAbstrCompEnvironment::pmScale) {
        for (int32_t pitch = bottom; pitch <= top; ++pitch)
            out.push_back(int16_t(pitch));
        return;
    }
    // Pitches outside the map have no entry and add nothing.
    const TPitchList& map = which == TAbstrCompEnvironment::pmChord ? h.ChordMap : h.ScaleMap;
    const int32_t from = std::max<int32_t>(bottom, 0);
    const int32_t to = std::min<int32_t>(top, int32_t(map.size()) - 1);
    for (int32_t pitch = from; pitch <= to; ++pitch) {
        const int16_t entry = map[size_t(pitch)];
        if (out.empty() || out.back() != entry)
            out.push_back(entry);
    }
}

void SetChordByID(THarmonyState& h, TAbstrDBConnect* db, int32_t chordID, int16_t root, int16_t bass,
                  int32_t chordKey)
{
    if (chordKey == h.ChordKey)
        return;
    // Without a database a chord id names nothing: no chord, as for key 0.
    if (chordKey == 0 || !db) {
        h.ChordKey = 0;
        h.Chord.clear();
        h.ChordMap.clear();
        return;
    }
    h.ChordKey = chordKey;
    h.Bass = bass;
    // The connection leaves the list alone for an id without data; damaged
    // data is treated the same way, so the previous chord stays in force.
    TPitchList fetched(h.Chord);
    db->GetChordPitches(chordID, root, fetched);
    if (listShape(fetched) != TListShape::Damaged)
        h.Chord.swap(fetched);
    rebuildChordMap(h);
}

void SetChordPitches(THarmonyState& h, int16_t bass, const TPitchList& pitches)
{
    if (listShape(pitches) == TListShape::Damaged)
        return;
    // A chord track hands over the chord under every step: while it is the
    // one already set by pitches, its map is the one a rebuild would make.
    if (h.ChordKey == -1 && h.Bass == bass && h.Chord == pitches)
        return;
    h.Chord = pitches;
    h.ChordKey = -1;
    h.Bass = bass;
    rebuildChordMap(h);
}

void SetScaleByID(THarmonyState& h, TAbstrDBConnect* db, int32_t scaleID, int16_t root, int32_t scaleKey)
{
    if (root < 0 || scaleID < 0 || !db)
        scaleKey = 0;
    if (scaleKey == h.ScaleKey)
        return;
    h.ScaleKey = scaleKey;
    if (scaleKey == 0) {
        rebuildKeyScale(h);
        return;
    }
    // An id without data gives the list back as it was, and damaged data is
    // refused: the scale and its map stay, and the scale is not lowered by
    // another octave as a rebuild of a list starting at 12 or above would.
    TPitchList fetched(h.Scale);
    db->GetScalePitches(scaleID, root, fetched);
    if (fetched == h.Scale || listShape(fetched) == TListShape::Damaged)
        return;
    h.Scale.swap(fetched);
    rebuildScaleMap(h);
}

void SetScalePitches(THarmonyState& h, const TPitchList& pitches)
{
    const TListShape shape = listShape(pitches);
    if (shape == TListShape::Damaged)
        return;
    // The scale already set by these pitches keeps its map (a list that was
    // lowered an octave compares unequal and is simply set again).
    if (h.ScaleKey == -1 && !pitches.empty() && h.Scale == pitches)
        return;
    h.Scale = pitches;
    if (pitches.empty()) {
        h.ScaleKey = 0;
        rebuildKeyScale(h);
        return;
    }
    h.ScaleKey = -1;
    rebuildScaleMap(h);
}

int32_t MapPitchVariable(THarmonyState& h, TAbstrCompEnvironment& env, TVariableProperties& v,
                         TPitchSource source)
{
    // The controller sees from the bits whether its value will be fitted.
    const TFit fit = chooseFit(h, source);
    if (fit == TFit::Chord)
        v.Flags |= vfFitToChord;
    else if (fit == TFit::Scale)
        v.Flags |= vfFitToScale;

    env.MapVariable(v);

    if (v.Value < v.Low) {
        int64_t value = v.Value;
        value += 12 * ((int64_t(v.Low) - value + 11) / 12);
        if (value > std::numeric_limits<int32_t>::max())
            value -= 12;
        v.Value = int32_t(value);
    }

    if (v.Flags & vfFitToChord) {
        const bool isBass = h.Bass != -1 && v.Value % 12 == h.Bass;
        // A record that arrives marked for the chord while there is none is
        // fitted to the scale, as the choice above would have done.
        if (!isBass && v.Value < 128)
            v.Value = lookup(h.ChordMap.empty() ? h.ScaleMap : h.ChordMap, v.Value);
    } else if ((v.Flags & vfFitToScale) && v.Value < 128) {
        v.Value = lookup(h.ScaleMap, v.Value);
    }
    v.Flags &= ~(vfFitToChord | vfFitToScale | vfJustReset);
    return v.Value;
}

// A pitch the map has no entry for cannot be fitted: it is refused, so a
// chord voice reaching below 0 or past the map is not made at all.
int32_t SnapPitch(THarmonyState& h, int32_t pitch, TPitchSource source)
{
    const TPitchList* map = nullptr;
    switch (chooseFit(h, source)) {
    case TFit::Chord: map = &h.ChordMap; break;
    case TFit::Scale: map = &h.ScaleMap; break;
    case TFit::None: return pitch;
    }
    if (pitch < 0 || size_t(pitch) >= map->size())
        throw std::out_of_range("pitch " + std::to_string(pitch) + " lies outside the pitch map");
    return (*map)[size_t(pitch)];
}

int32_t GetScaleDegreePitch(THarmonyState& h, int32_t degree)
{
    const int64_t n = int64_t(h.Scale.size());
    if (n == 0)
        return 0;
    int64_t d = degree;
    if (d > n)
        d %= n;
    if (d < 1)
        d = 1;
    return h.Scale[size_t(d - 1)];
}

int32_t SetDiatonicChord(THarmonyState& h, int32_t degree, int32_t voices)
{
    const size_t n = h.Scale.size();
    if (n == 0)
        return degree;
    if (degree > int64_t(n))
        degree = int32_t(degree % int64_t(n));
    const size_t keep = std::min(size_t(std::max(voices, 0)), n);

    // Worked in 32 bits: raising tones by octaves must not wrap a 16-bit pitch.
    thread_local std::vector<int32_t> tones;
    thread_local TPitchList chord;
    tones.assign(h.Scale.begin(), h.Scale.end());
    if (degree > 1)
        std::rotate(tones.begin(), tones.begin() + (degree - 1), tones.end());
    for (size_t i = 1; i < n; ++i) {
        if (tones[i] < tones[i - 1])
            tones[i] += 12 * ((tones[i - 1] - tones[i] + 11) / 12);
    }
    for (size_t i = 1; i < n; i += 2)
        tones[i] += 12;
    std::sort(tones.begin(), tones.end());

    chord.resize(keep);
    for (size_t i = 0; i < keep; ++i)
        chord[i] = clampPitch(tones[i]);
    SetChordPitches(h, -1, chord);
    return degree;
}

void GetChordPitches(THarmonyState& h, TPitchList& out)
{
    if (!h.Chord.empty()) {
        out = h.Chord;
        return;
    }
    out = h.Scale;
    for (size_t i = 1; i < out.size(); i += 2)
        out[i] = clampPitch(out[i] + 12);
}

void GetScalePitches(THarmonyState& h, TPitchList& out)
{
    out = h.Scale;
}

void GetChordVoicing(THarmonyState& h, int16_t pitch, TPitchList& out, int32_t, int32_t)
{
    out.push_back(pitch);
    // A chord of fewer than three tones gives the tones it has.
    const int32_t octave = 12 * (pitch / 12);
    for (size_t i = std::min<size_t>(h.Chord.size(), 3); i-- > 0;)
        out.push_back(clampPitch(h.Chord[i] + octave));
}

}  // namespace KVHarmony
