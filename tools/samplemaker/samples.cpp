// The sample projects, one per kind of track and of algorithm, and the
// templates. Each sample is a short piece of a few note tracks whose
// instruments suit what the kind does; the blocks follow each kind's layout.
#include "samples.h"

#include <QVariant>

#include "abstrfactory.h"
#include "abstrmusicobject.h"
#include "chordevent.h"
#include "typeid.h"

namespace {

// General MIDI patches.
enum TPatch : int {
    gmPiano = 0,
    gmElectricPiano = 4,
    gmHarpsichord = 6,
    gmCelesta = 8,
    gmVibraphone = 11,
    gmMarimba = 12,
    gmOrgan = 19,
    gmNylonGuitar = 24,
    gmCleanGuitar = 27,
    gmAcousticBass = 32,
    gmFingeredBass = 33,
    gmViolin = 40,
    gmViola = 41,
    gmCello = 42,
    gmPizzicato = 45,
    gmHarp = 46,
    gmStrings = 48,
    gmChoir = 52,
    gmTrumpet = 56,
    gmTrombone = 57,
    gmFrenchHorn = 60,
    gmSaxophone = 65,
    gmOboe = 68,
    gmBassoon = 70,
    gmClarinet = 71,
    gmFlute = 73,
    gmSquareLead = 80,
    gmSawLead = 81,
    gmWarmPad = 89,
};
constexpr int kDrumChannel = 9;

// Pitch maps of a note track.
enum : int { pmChord = 0, pmScale = 1, pmAll = 2 };

// Stock rows of the composition database.
enum : int { chMajor = 1, chMinor = 2, chSeventh = 9, chMinorSeventh = 11 };
enum : int { scIonian = 1, scDorian = 2, scAeolian = 6, scMajorPentatonic = 10, scBlues = 12 };

constexpr int kMeasure = 960;

// Kinds of Components and Plugins.
constexpr int kChordTrack = kvTypeId("CHRD");
constexpr int kScaleTrack = kvTypeId("Scle");
constexpr int kFourier = kvTypeId("Wav0");
constexpr int kLetterScan = kvTypeId("t2mM");
constexpr int kCanon = kvTypeId("Fug0");
constexpr int kTheme = kvTypeId("THem");
constexpr int kTexture = kvTypeId("TXTR");
constexpr int kMeter = kvTypeId("Mtrc");
constexpr int kSustain = kvTypeId("hold");
constexpr int kDynamics = kvTypeId("Dyn0");
constexpr int kVoicing = kvTypeId("FxVc");
constexpr int kTwelveTone = kvTypeId("ser0");
constexpr int kLayerGroup = kvTypeId("LayR");
constexpr int kComments = kvTypeId("cMts");
constexpr int kAlgoChords = kvTypeId("mxch");
constexpr int kAlgoScales = kvTypeId("Kych");

// A control-variable list of one selected name, as the mappers' blocks
// end; the world selects the sample's variables after the block anyway.
TBlock& pitchList(TBlock& b) { return b.i32(1).text("Pitch").i32(0).i16(1); }

// A sum of sine waves over `measures` measures driving "Pitch": the same
// curve, each track reading it in its own range, gives each its own line.
TAbstrMusicObject* sineMelody(TSampleWorld& w, TAbstrMusicObject* root, int measures,
                              std::initializer_list<float> weights)
{
    TBlock b;
    b.i32(402).i32(measures).f32(1.5f);
    int given = 0;
    for (float weight : weights) {
        b.f32(weight);
        ++given;
    }
    for (; given < 5; ++given)
        b.f32(0.0f);
    for (int k = 0; k < 5 + 2; ++k)
        b.i32(0);
    pitchList(b);
    TAbstrMusicObject* fourier = w.Algorithm(root, kFourier, b);
    w.Control(fourier, {QStringLiteral("Pitch")});
    return fourier;
}

// Note tracks, each in its own range, fitted to `pitchMap`.
void tracks(TSampleWorld& w, TAbstrMusicObject* parent, std::initializer_list<TTrackSpec> specs, int pitchMap)
{
    for (const TTrackSpec& spec : specs)
        w.Set(w.Track(parent, spec), "PitchMap", pitchMap);
}

// A chord or scale event with the database's intervals of its chord and scale.
TCEChordEvent* chordEvent(int time, int duration, int chord, int chordRoot, int scale, int scaleRoot,
                          const TPitchList& chordPitches, const TPitchList& scalePitches, const char* name)
{
    TCEChordEvent fields;
    fields.Time = time;
    fields.Duration = duration;
    fields.ChordID = chord;
    fields.ChordRoot = int16_t(chordRoot);
    fields.ScaleID = scale;
    fields.ScaleRoot = int16_t(scaleRoot);
    fields.SetChordPitches(chordPitches);
    fields.SetScalePitches(scalePitches);
    return kvNewChordEvent(fields, QString::fromLatin1(name));
}

const TPitchList kMajorTriad = {0, 4, 7}, kMinorTriad = {0, 3, 7}, kSeventhChord = {0, 4, 7, 10};
const TPitchList kIonian = {0, 2, 4, 5, 7, 9, 11}, kDorian = {0, 2, 3, 5, 7, 9, 10},
                 kAeolian = {0, 2, 3, 5, 7, 8, 10}, kMajorPentatonic = {0, 2, 4, 7, 9},
                 kBlues = {0, 3, 5, 6, 7, 10};

// The eight chord or scale types of the algorithmic harmony kinds: the
// first with `intervals`, the others blank.
QByteArray typeTable(std::initializer_list<int> intervals)
{
    TBlock b;
    b.i32(8).i16(int16_t(intervals.size())).i16(0);
    for (int interval : intervals)
        b.i8(interval);
    b.text("T");
    for (int i = 1; i < 8; ++i)
        b.i16(0).i16(0).text("");
    return b;
}

// Track kinds ---------------------------------------------------------------

TRoot chordProgression(TSampleWorld& w)
{
    TRoot root = w.Composition(8);
    TAbstrMusicObject* chords = w.Object(root.get(), kChordTrack, QStringLiteral("I vi IV V"));
    tracks(w,
           root.get(),
           {{"Electric Piano", 0, gmElectricPiano, 60, 76, 67},
            {"Strings", 1, gmStrings, 48, 67, 55},
            {"Bass", 2, gmFingeredBass, 28, 47, 36}},
           pmChord);
    sineMelody(w, root.get(), 2, {0.7f, 0.3f});
    std::vector<TAbstrMusicObject*> nodes;
    root->CollectObjects(nodes);
    for (TAbstrMusicObject* node : nodes) {
        if (node->GetName() == QLatin1String("Bass"))
            w.Range(node, "Duration", 2, 2, 2);
    }
    const struct {
        int chord, root;
        const TPitchList& pitches;
        const char* name;
    } progression[] = {{chMajor, 0, kMajorTriad, "C"},
                       {chMinor, 9, kMinorTriad, "Am"},
                       {chMajor, 5, kMajorTriad, "F"},
                       {chSeventh, 7, kSeventhChord, "G7"}};
    if (chords)
        for (int repeat = 0, at = 0; repeat < 2; ++repeat)
            for (const auto& c : progression) {
                chords->GetParameters()->InsertTMEvent(
                    chordEvent(at, kMeasure, c.chord, c.root, scIonian, 0, c.pitches, kIonian, c.name),
                    chords->GetParameters());
                at += kMeasure;
            }
    return root;
}

TRoot scaleTrack(TSampleWorld& w)
{
    TRoot root = w.Composition(8);
    TAbstrMusicObject* scales = w.Object(root.get(), kScaleTrack, QStringLiteral("Scales"));
    tracks(w,
           root.get(),
           {{"Flute", 0, gmFlute, 67, 88, 76}, {"Marimba", 1, gmMarimba, 55, 74, 62}, {"Cello", 2, gmCello, 36, 55, 43}},
           pmScale);
    sineMelody(w, root.get(), 1, {0.6f, 0.25f, 0.15f});
    const struct {
        int scale, root;
        const TPitchList& pitches;
        const char* name;
    } modes[] = {{scIonian, 0, kIonian, "C Ionian"},
                 {scDorian, 2, kDorian, "D Dorian"},
                 {scMajorPentatonic, 7, kMajorPentatonic, "G Major Pentatonic"},
                 {scBlues, 9, kBlues, "A Blues"}};
    if (scales) {
        int at = 0;
        for (const auto& m : modes) {
            scales->GetParameters()->InsertTMEvent(
                chordEvent(at, 2 * kMeasure, chMajor, m.root, m.scale, m.root, kMajorTriad, m.pitches, m.name),
                scales->GetParameters());
            at += 2 * kMeasure;
        }
    }
    return root;
}

// Algorithm kinds -----------------------------------------------------------

TRoot fourierMapper(TSampleWorld& w)
{
    TRoot root = w.Composition(8);
    tracks(w,
           root.get(),
           {{"Vibraphone", 0, gmVibraphone, 60, 84, 72},
            {"Harp", 1, gmHarp, 48, 72, 60},
            {"Acoustic Bass", 2, gmAcousticBass, 31, 50, 40}},
           pmScale);
    sineMelody(w, root.get(), 4, {0.5f, 0.25f, 0.15f, 0.1f});
    return root;
}

TRoot letterScan(TSampleWorld& w)
{
    TRoot root = w.Composition(8);
    tracks(w,
           root.get(),
           {{"Celesta", 0, gmCelesta, 67, 88, 76}, {"Nylon Guitar", 1, gmNylonGuitar, 52, 72, 60},
            {"Bassoon", 2, gmBassoon, 34, 55, 43}},
           pmScale);
    // Every printable character a row of its own value, spread over the
    // range by its code; the text's letters, mapped through the rows, are
    // the values the tracks take in turn.
    const QByteArray text = "Every letter of this sentence is a note of the melody";
    auto valueOf = [](int code) { return float(code - 32) / 94.0f; };
    TBlock b;
    b.i32(405);
    for (int code = 32; code <= 126; ++code)
        b.i8(1).text(QByteArray::number(double(valueOf(code)), 'f', 3)).text("");
    b.i32(int32_t(text.size()));
    for (char c : text)
        b.f32(valueOf(c));
    b.text(text);
    pitchList(b);
    w.Control(w.Algorithm(root.get(), kLetterScan, b), {QStringLiteral("Pitch")});
    return root;
}

TRoot canon(TSampleWorld& w)
{
    TRoot root = w.Composition(8);
    tracks(w, root.get(), {{"Leader (Oboe)", 0, gmOboe, 60, 79, 67}}, pmScale);
    // The follower enters two beats later, a fifth higher, as the canon's
    // own child.
    TBlock b;
    b.i32(402).i32(0).i32(0).i32(0).i32(0).i32(0).i32(1).i32(0).i32(8 * kMeasure).i32(0xFFB5DA).i32(480).i32(0);
    b.i16(60).i16(100).i16(100).i16(0).i16(7).i16(12).i16(-12).i16(0).i16(0).i16(0).i32(0).text("Imitate 1").i32(0);
    TAbstrMusicObject* canon = w.Algorithm(root.get(), kCanon, b);
    if (canon) {
        TAbstrMusicObject* follower = w.Track(canon, {"Follower (Clarinet)", 1, gmClarinet, 60, 86, 74});
        w.Set(follower, "PitchMap", pmScale);
    }
    sineMelody(w, root.get(), 2, {0.6f, 0.3f, 0.1f});
    return root;
}

TRoot algorithmicChords(TSampleWorld& w)
{
    TRoot root = w.Composition(8);
    tracks(w,
           root.get(),
           {{"Choir", 0, gmChoir, 55, 74, 64}, {"Organ", 1, gmOrgan, 48, 67, 60}, {"Bass", 2, gmFingeredBass, 28, 47, 36}},
           pmChord);
    // Roots moving by fifths every two beats over C major, and the cadence
    // C G closing each four-measure phrase.
    TBlock cadences;
    cadences.i32(8).i32(0).i16(0).i16(0).text("");
    cadences.i32(1).i16(2).i16(0).i8(1).i32(0x91).i8(1).i32(0x4880).text("C G");
    for (int i = 2; i < 8; ++i)
        cadences.i32(0).i16(0).i16(0).text("");
    TBlock event;
    event.i32(0).i32(8 * kMeasure).i32(0x8080FF).i32(0);
    event.i32(1).i8(1).i32(1).i8(5).i32(1).i8(0).i32(0).bytes(cadences).bytes(typeTable({0, 4, 7}));
    for (int v : {1, 1, 0, 4, 4, 4, 0, 0, 0, 2, 2, 2, 0, 4, 0, 0})
        event.i16(int16_t(v));
    TBlock b;
    b.i32(502).i32(0).i32(0).i32(0).i32(0).i32(0).i32(1).bytes(event).text("Chords 1");
    w.Algorithm(root.get(), kAlgoChords, b);
    sineMelody(w, root.get(), 2, {0.6f, 0.4f});
    return root;
}

TRoot algorithmicScales(TSampleWorld& w)
{
    TRoot root = w.Composition(8);
    tracks(w,
           root.get(),
           {{"Clarinet", 0, gmClarinet, 60, 79, 67}, {"Pizzicato Strings", 1, gmPizzicato, 48, 67, 55},
            {"Cello", 2, gmCello, 36, 55, 43}},
           pmScale);
    // The major scale whose root moves a fifth every four beats.
    TBlock event;
    event.i32(0).i32(8 * kMeasure).i32(0xFFBBBB).i32(0).i32(1).i8(0).i32(1).i8(5).bytes(typeTable({0, 2, 4, 5, 7, 9, 11}));
    for (int v : {1, 1, 4, 4, 4, 0})
        event.i16(int16_t(v));
    event.text("Scale 1");
    w.Algorithm(root.get(), kAlgoScales, TBlock().i32(405).i32(0).i32(0).i32(0).i32(1).bytes(event));
    sineMelody(w, root.get(), 1, {0.7f, 0.3f});
    return root;
}

}  // namespace

const std::vector<TRecipe>& SampleRecipes()
{
    static const std::vector<TRecipe> recipes = {
        {"Chord Progression - I vi IV V7 steering piano, strings and bass.kvp", chordProgression},
        {"Scale Track - four scales under one melody.kvp", scaleTrack},
        {"Fourier Mapper - a sum of sine waves as three lines.kvp", fourierMapper},
        {"Letter Scan - a sentence spelled as a melody.kvp", letterScan},
        {"Canon - a clarinet imitating the oboe a fifth higher.kvp", canon},
        {"Algorithmic Chords - roots by fifths and a cadence.kvp", algorithmicChords},
        {"Algorithmic Scales - a major scale moving by fifths.kvp", algorithmicScales},
    };
    return recipes;
}

// Templates -----------------------------------------------------------------

namespace {

TRoot emptyComposition(TSampleWorld& w) { return w.Composition(32); }

TRoot stringQuartet(TSampleWorld& w)
{
    TRoot root = w.Composition(32);
    tracks(w,
           root.get(),
           {{"Violin I", 0, gmViolin, 67, 91, 76},
            {"Violin II", 1, gmViolin, 60, 84, 67},
            {"Viola", 2, gmViola, 50, 74, 60},
            {"Cello", 3, gmCello, 36, 60, 48}},
           pmScale);
    return root;
}

TRoot band(TSampleWorld& w)
{
    TRoot root = w.Composition(32);
    // General MIDI drums on channel 10: bass drum 36 to crash cymbal 49.
    tracks(w, root.get(), {{"Drums", kDrumChannel, 0, 36, 49, 36}}, pmAll);
    tracks(w,
           root.get(),
           {{"Bass", 1, gmFingeredBass, 28, 52, 40},
            {"Keyboard", 2, gmElectricPiano, 52, 76, 64},
            {"Lead", 3, gmSawLead, 64, 88, 76}},
           pmScale);
    return root;
}

}  // namespace

const std::vector<TRecipe>& TemplateRecipes()
{
    static const std::vector<TRecipe> recipes = {
        {"Empty Composition.kvp", emptyComposition},
        {"String Quartet.kvp", stringQuartet},
        {"Band - Drums, Bass, Keyboard and Lead.kvp", band},
    };
    return recipes;
}
