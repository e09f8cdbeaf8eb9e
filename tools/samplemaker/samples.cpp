// The sample projects, one per kind of track and of algorithm, and the
// templates. Each sample is a short piece of a few note tracks whose
// instruments suit what the kind does; the blocks follow each kind's layout.
#include "samples.h"

#include <QVariant>
#include <cmath>
#include <cstring>

#include "abstrfactory.h"
#include "abstrmusicobject.h"
#include "chordevent.h"
#include "typeid.h"
#include "variableproperties.h"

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
constexpr int kTempoTrack = kvTypeId("Tpol");
constexpr int kControllerTrack = kvTypeId("CnTl");
constexpr int kFreeMeter = kvTypeId("Fmt0");
constexpr int kAlgoTexture = kvTypeId("Atx0");
constexpr int kEnvelopeGroup = kvTypeId("eNgP");
constexpr int kEnvelopeAlgorithm = kvTypeId("eNal");
constexpr int kControlGroup = kvTypeId("cgRP");
constexpr int kControlAlgorithm = kvTypeId("cntA");
constexpr int kDurationGroup = kvTypeId("DrGp");
constexpr int kAlgoDurationGroup = kvTypeId("aDrG");
constexpr int kAttackGroup = kvTypeId("AtKs");
constexpr int kAlgoAttackGroup = kvTypeId("AKgs");
constexpr int kIfsWalk = kvTypeId("MIFS");
constexpr int kQuadraticWalk = kvTypeId("MQRD");
constexpr int kIfsPicture = kvTypeId("Aifs");
constexpr int kQuadraticPicture = kvTypeId("Aqrd");
constexpr int kFreePicture = kvTypeId("Afre");
constexpr int kRhythm = kvTypeId("Rhym");
constexpr int kContours = kvTypeId("Cntr");
constexpr int kPatternGenerator = kvTypeId("pat1");
constexpr int kBassRelativePattern = kvTypeId("PAt0");
constexpr int kPercussion = kvTypeId("Drm0");
constexpr int kArpeggio = kvTypeId("arp1");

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

// The node of the tree with the name.
TAbstrMusicObject* named(TAbstrMusicObject* root, const char* name)
{
    std::vector<TAbstrMusicObject*> nodes;
    root->CollectObjects(nodes);
    for (TAbstrMusicObject* node : nodes)
        if (node->GetName() == QLatin1String(name))
            return node;
    return nullptr;
}

// The note track keeps its notes inside its "Pitch" range ("Transpose into
// Range"): an outlier moves by octaves to the nearer bound (the track's
// block: its option word at 4, bits 1 to 4 the range options).
void keepInRange(TSampleWorld& w, TAbstrMusicObject* track)
{
    w.Patch(track, [](QByteArray& b) {
        if (b.size() < 8)
            return false;
        uint32_t options = 0;
        std::memcpy(&options, b.constData() + 4, 4);
        options = (options & ~0x1Eu) | (1u << 2);
        std::memcpy(b.data() + 4, &options, 4);
        return true;
    });
}

// A piece of eight measures in C major with the note tracks.
TRoot piece(TSampleWorld& w, std::initializer_list<TTrackSpec> specs, int pitchMap)
{
    TRoot root = w.Composition(8);
    tracks(w, root.get(), specs, pitchMap);
    return root;
}

// Track kinds ---------------------------------------------------------------

// C Am F G7, a measure each, twice over, on the chord track.
void progression(TAbstrMusicObject* chords)
{
    const struct {
        int chord, root;
        const TPitchList& pitches;
        const char* name;
    } steps[] = {{chMajor, 0, kMajorTriad, "C"},
                 {chMinor, 9, kMinorTriad, "Am"},
                 {chMajor, 5, kMajorTriad, "F"},
                 {chSeventh, 7, kSeventhChord, "G7"}};
    if (chords)
        for (int repeat = 0, at = 0; repeat < 2; ++repeat)
            for (const auto& c : steps) {
                chords->GetParameters()->InsertTMEvent(
                    chordEvent(at, kMeasure, c.chord, c.root, scIonian, 0, c.pitches, kIonian, c.name),
                    chords->GetParameters());
                at += kMeasure;
            }
}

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
    w.Range(named(root.get(), "Bass"), "Duration", 2, 2, 2);
    // The strings' chord voices stay in their range.
    keepInRange(w, named(root.get(), "Strings"));
    // The piano plays the chord in root position, three voices, on the beats.
    TAbstrMusicObject* piano = named(root.get(), "Electric Piano");
    w.Range(piano, "Voice Count", 3, 3, 3);
    w.Range(piano, "Duration", 2, 2, 2);
    w.Patch(piano, [](QByteArray& b) {
        if (b.size() < 30)
            return false;
        b[28] = 1;  // ChordMode: closed voices
        b[29] = 0;
        return true;
    });
    progression(chords);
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
    TRoot root = piece(w, {{"Vibraphone", 0, gmVibraphone, 60, 84, 72},
            {"Harp", 1, gmHarp, 48, 72, 60},
            {"Acoustic Bass", 2, gmAcousticBass, 31, 50, 40}}, pmScale);
    sineMelody(w, root.get(), 4, {0.5f, 0.25f, 0.15f, 0.1f});
    return root;
}

TRoot letterScan(TSampleWorld& w)
{
    TRoot root = piece(w, {{"Nylon Guitar", 1, gmNylonGuitar, 52, 72, 60}, {"Bassoon", 2, gmBassoon, 34, 55, 43}},
                       pmScale);
    // The scan hands a letter to each step and one more to every other
    // track that asks in the same step; so the celesta reads it alone, in a
    // layer of its own over the whole piece, one letter an eighth, while
    // the guitar and the bassoon follow a curve below it.
    TAbstrMusicObject* layer =
        w.Object(root.get(), kLayerGroup, QStringLiteral("Melody"),
                 TBlock().i32(501).i32(0).i32(0).i32(0).i32(0).i32(0).i32(1).i32(0).i32(8 * kMeasure));
    if (!layer)
        return root;
    root->AddChild(layer, nullptr, cpFirst);
    TAbstrMusicObject* celesta = w.Track(layer, {"Celesta", 0, gmCelesta, 67, 88, 76});
    w.Set(celesta, "PitchMap", pmScale);
    w.Range(celesta, "Duration", 1, 1, 1);
    for (const char* name : {"Nylon Guitar", "Bassoon"})
        keepInRange(w, named(root.get(), name));
    sineMelody(w, root.get(), 2, {0.6f, 0.4f});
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
    w.Control(w.Algorithm(layer, kLetterScan, b), {QStringLiteral("Pitch")});
    return root;
}

TRoot canon(TSampleWorld& w)
{
    TRoot root = piece(w, {{"Leader (Oboe)", 0, gmOboe, 60, 79, 67}}, pmScale);
    // The follower enters two beats later, a fifth higher, as the canon's
    // own child.
    TBlock b;
    b.i32(402).i32(0).i32(0).i32(0).i32(0).i32(0).i32(1).i32(0).i32(8 * kMeasure).i32(0xFFB5DA).i32(480).i32(0);
    b.i16(60).i16(100).i16(100).i16(0).i16(7).i16(12).i16(-12).i16(0).i16(0).i16(0).i32(0).text("A fifth up, two beats later").i32(0);
    TAbstrMusicObject* canon = w.Algorithm(root.get(), kCanon, b);
    if (canon) {
        TAbstrMusicObject* follower = w.Track(canon, {"Follower (Clarinet)", 1, gmClarinet, 60, 86, 74});
        w.Set(follower, "PitchMap", pmScale);
        // The lead stands before the canon, so the section's list of lead
        // tracks (the tracks before the first one inside the canon) holds it.
        root->AddChild(canon, nullptr, cpLast);
    }
    sineMelody(w, root.get(), 2, {0.6f, 0.3f, 0.1f});
    return root;
}

TRoot algorithmicChords(TSampleWorld& w)
{
    TRoot root = piece(w, {{"Choir", 0, gmChoir, 55, 74, 64}, {"Organ", 1, gmOrgan, 48, 67, 60}, {"Bass", 2, gmFingeredBass, 28, 47, 36}}, pmChord);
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
    b.i32(502).i32(0).i32(0).i32(0).i32(0).i32(0).i32(1).bytes(event).text("Roots by fifths, cadence C G");
    w.Algorithm(root.get(), kAlgoChords, b);
    sineMelody(w, root.get(), 2, {0.6f, 0.4f});
    return root;
}

TRoot algorithmicScales(TSampleWorld& w)
{
    TRoot root = piece(w, {{"Clarinet", 0, gmClarinet, 60, 79, 67}, {"Pizzicato Strings", 1, gmPizzicato, 48, 67, 55},
            {"Cello", 2, gmCello, 36, 55, 43}}, pmScale);
    // The major scale whose root moves a fifth every four beats.
    TBlock event;
    event.i32(0).i32(8 * kMeasure).i32(0xFFBBBB).i32(0).i32(1).i8(0).i32(1).i8(5).bytes(typeTable({0, 2, 4, 5, 7, 9, 11}));
    for (int v : {1, 1, 4, 4, 4, 0})
        event.i16(int16_t(v));
    event.text("Major, root by fifths");
    w.Algorithm(root.get(), kAlgoScales, TBlock().i32(405).i32(0).i32(0).i32(0).i32(1).bytes(event));
    sineMelody(w, root.get(), 1, {0.7f, 0.3f});
    return root;
}


// A section of the composition: its span, tempo curve, time step and key.
struct TSection {
    int Time, Duration, StartTempo, EndTempo, Curve, BaseDuration, Key, Tonality;
    const char* Label;
};

// The composition's own block: `measures` 4/4 measures in C major with the
// sections.
QByteArray compositionBlock(int measures, std::initializer_list<TSection> sections)
{
    TBlock b;
    b.i32(405).i32(measures).i32(4).i32(240).i32(120).i32(0).i32(0).i32(-1).f32(0.0f).i32(0).i32(0).i32(0).i32(120);
    b.i32(int32_t(sections.size()));
    for (const TSection& s : sections)
        b.i32(s.Time).i32(s.Duration).i16(int16_t(s.StartTempo)).i16(int16_t(s.EndTempo)).i16(int16_t(s.Curve)).i16(0)
            .f32(0.0f).i32(s.BaseDuration).i32(s.Key).i32(s.Tonality).i32(-1).i32(0xFFFFB7).text(s.Label);
    return b;
}

void replaceBlock(TSampleWorld& w, TAbstrMusicObject* object, const QByteArray& block)
{
    w.Patch(object, [&](QByteArray& b) {
        b = block;
        return true;
    });
}

// A picture or attractor mapper whose channel `codes[r]` (1 the first the
// kind offers) drives the "Pitch" of the r-th track under its parent: the
// default block with its channel matrix written anew.
TAbstrMusicObject* mapper(TSampleWorld& w, TAbstrMusicObject* root, int kind, std::initializer_list<int> codes)
{
    TAbstrMusicObject* node = w.Algorithm(root, kind);
    w.Control(node, {QStringLiteral("Pitch")});
    w.Patch(node, [&](QByteArray& b) {
        auto i32at = [&](int at) { return *reinterpret_cast<const int32_t*>(b.constData() + at); };
        int at = 4 + 12 + 4 + 2;
        if (b.size() < at + 4)
            return false;
        const int entries = i32at(at);
        at += 4;
        int pitchColumn = -1;
        for (int e = 0; e < entries && at + 4 <= b.size(); ++e) {
            const int length = i32at(at);
            if (QByteArray(b.constData() + at + 4) == "Pitch")
                pitchColumn = e;
            at += 4 + length + 2;
        }
        if (pitchColumn < 0 || at + 8 > b.size())
            return false;
        const int cells = i32at(at) * i32at(at + 4);
        TBlock matrix;
        matrix.i32(int32_t(codes.size())).i32(entries);
        for (int code : codes)
            for (int column = 0; column < entries; ++column)
                matrix.i8(column == pitchColumn ? code : 0);
        b.replace(at, 8 + cells, matrix.Bytes);
        return true;
    });
    return node;
}

TRoot compositionSections(TSampleWorld& w)
{
    TRoot root = w.Composition(8);
    replaceBlock(w, root.get(),
                 compositionBlock(8, {{0, 2 * kMeasure, 90, 90, 0, 240, 0, 0, "Slow, C major"},
                                      {2 * kMeasure, 2 * kMeasure, 110, 110, 0, 120, 1, 0, "Moving, G major"},
                                      // The key's minor scale has the major sixth (E
                                      // minor sounds C#), so the label says so.
                                      {4 * kMeasure, 2 * kMeasure, 130, 130, 0, 60, 1, 1, "Fast, E minor (sixth C#)"},
                                      {6 * kMeasure, 2 * kMeasure, 100, 100, 0, 240, 0, 0, "Slow again, C major"}}));
    tracks(w,
           root.get(),
           {{"Piano", 0, gmPiano, 60, 84, 72}, {"Guitar", 1, gmCleanGuitar, 48, 67, 55},
            {"Bass", 2, gmFingeredBass, 28, 47, 36}},
           pmScale);
    sineMelody(w, root.get(), 2, {0.6f, 0.3f, 0.1f});
    // The sections' tempi reach playback and the MIDI file through a tempo
    // track, which records them as the piece is composed.
    w.Object(root.get(), kTempoTrack, QStringLiteral("Tempo Track"));
    return root;
}

TRoot tempoTrack(TSampleWorld& w)
{
    TRoot root = w.Composition(8);
    replaceBlock(w, root.get(),
                 compositionBlock(8, {{0, 4 * kMeasure, 70, 160, 1, 120, 0, 0, "Accelerando"},
                                      {4 * kMeasure, 4 * kMeasure, 160, 60, 2, 120, 0, 0, "Ritardando"}}));
    w.Object(root.get(), kTempoTrack, QStringLiteral("Tempo Track"));
    tracks(w, root.get(), {{"Marimba", 0, gmMarimba, 60, 84, 72}, {"Pizzicato", 1, gmPizzicato, 43, 62, 50}},
           pmScale);
    sineMelody(w, root.get(), 1, {0.7f, 0.3f});
    return root;
}

// Lane `lane` of a controller track sends controller `number` (status 0xB0)
// to `channel` every `quanta` ticks over 0..127; layout 500: the lanes of
// 100 bytes from offset 20, the message bytes at 96..98.
void controllerLane(TSampleWorld& w, TAbstrMusicObject* track, int lane, int item, int number, int channel,
                    int quanta)
{
    w.Patch(track, [&](QByteArray& b) {
        const int at = 20 + 100 * lane;
        if (b.size() < at + 100 || *reinterpret_cast<const int32_t*>(b.constData()) != 500)
            return false;
        auto field = [&](int offset) { return reinterpret_cast<int32_t*>(b.data() + at + offset); };
        for (int offset : {20, 44, 68})  // High, SetHigh, DefaultHigh
            *field(offset) = 127;
        for (int offset : {24, 48, 72})  // Low
            *field(offset) = 0;
        for (int offset : {28, 32, 52, 76})  // Value, PreviousValue, SetStart, DefaultStart
            *field(offset) = 64;
        *field(88) = item;
        *reinterpret_cast<int16_t*>(b.data() + at + 92) = int16_t(quanta);
        *reinterpret_cast<int16_t*>(b.data() + at + 94) = 100;
        b[at + 96] = char(0xB0);
        b[at + 97] = char(channel);
        b[at + 98] = char(number);
        return true;
    });
}

TRoot controllerTrack(TSampleWorld& w)
{
    TRoot root = piece(w, {{"Strings", 0, gmStrings, 55, 74, 64}, {"Warm Pad", 1, gmWarmPad, 48, 67, 55}}, pmScale);
    TAbstrMusicObject* controllers = w.Object(root.get(), kControllerTrack, QStringLiteral("Pan and Modulation"));
    controllerLane(w, controllers, 0, 8, 10, 0, 120);  // "Pan Controller" of the strings
    controllerLane(w, controllers, 1, 2, 1, 1, 240);   // "Modulation Controller" of the pad
    TAbstrMusicObject* fourier = sineMelody(w, root.get(), 2, {0.6f, 0.3f, 0.1f});
    w.Control(fourier, {QStringLiteral("Pitch"), QStringLiteral("Ctrl 1"), QStringLiteral("Ctrl 2")});
    return root;
}

TRoot noteTracks(TSampleWorld& w)
{
    TRoot root = piece(w, {{"Flute (eighths)", 0, gmFlute, 67, 88, 76},
            {"Horn (quarters)", 1, gmFrenchHorn, 53, 72, 60},
            {"Cello (halves)", 2, gmCello, 36, 55, 43}}, pmScale);
    w.Range(named(root.get(), "Horn (quarters)"), "Duration", 2, 2, 2);
    w.Range(named(root.get(), "Cello (halves)"), "Duration", 4, 4, 4);
    sineMelody(w, root.get(), 2, {0.5f, 0.3f, 0.2f});
    return root;
}

TRoot layerGroup(TSampleWorld& w)
{
    TRoot root = piece(w, {{"Strings", 0, gmStrings, 55, 74, 64}}, pmScale);
    // The brass inside the group plays only in its two sections.
    TAbstrMusicObject* layer = w.Object(
        root.get(), kLayerGroup, QStringLiteral("Brass Layer"),
        TBlock().i32(501).i32(0).i32(0).i32(0).i32(0).i32(0).i32(2).i32(2 * kMeasure).i32(2 * kMeasure).i32(
            6 * kMeasure).i32(2 * kMeasure));
    if (layer)
        tracks(w, layer, {{"Trumpet", 1, gmTrumpet, 60, 79, 67}, {"Trombone", 2, gmTrombone, 43, 62, 50}}, pmScale);
    sineMelody(w, root.get(), 2, {0.6f, 0.3f, 0.1f});
    return root;
}

TRoot thematicSequence(TSampleWorld& w)
{
    TRoot root = piece(w, {{"Harpsichord", 0, gmHarpsichord, 60, 84, 72}, {"Cello", 1, gmCello, 36, 60, 48}}, pmScale);
    // The first two measures return transposed a fourth, a fifth and an
    // octave higher.
    TBlock b;
    b.i32(501).i32(0).i32(0).i32(0).i32(0).i32(1).i32(0x9F9FFF).text("Theme").i32(4);
    const int16_t transpositions[] = {0, 5, 7, 12};
    for (int i = 0; i < 4; ++i) {
        b.i32(i * 2 * kMeasure).i32(2 * kMeasure).i16(transpositions[i]).i16(0).i16(0).i16(0).i32(8);
        for (int k = 0; k < 8; ++k)
            b.i16(1);
        b.i32(0);
    }
    w.Algorithm(root.get(), kTheme, b);
    sineMelody(w, root.get(), 1, {0.5f, 0.3f, 0.2f});
    // A returning theme transposed past the top of a range comes back an
    // octave lower instead.
    for (const char* name : {"Harpsichord", "Cello"})
        keepInRange(w, named(root.get(), name));
    return root;
}

TRoot instrumentalTexture(TSampleWorld& w)
{
    TRoot root = piece(w, {{"Flute", 0, gmFlute, 67, 86, 76}, {"Oboe", 1, gmOboe, 60, 79, 67},
            {"Clarinet", 2, gmClarinet, 53, 72, 60}, {"Bassoon", 3, gmBassoon, 36, 55, 43}}, pmScale);
    // Texture "High" lets the flute and oboe play, "Low" the clarinet and
    // bassoon; they take turns every two measures.
    TBlock b;
    b.i32(401).i32(0).i32(0).i32(2);
    for (const char* name : {"High", "Low"}) {
        b.i32(0xFF).text(name).i32(8);
        for (int k = 0; k < 8; ++k)
            b.i8((k < 2) == (name[0] == 'H')).i8(0);
    }
    b.i32(4);
    for (int i = 0; i < 4; ++i)
        b.i32(i * 2 * kMeasure).i32(2 * kMeasure).i32(i % 2);
    w.Algorithm(root.get(), kTexture, b);
    sineMelody(w, root.get(), 2, {0.6f, 0.4f});
    return root;
}

TRoot hierarchicalMeter(TSampleWorld& w)
{
    TRoot root = piece(w, {{"Accordion", 0, 21, 60, 79, 67}, {"Acoustic Bass", 1, gmAcousticBass, 31, 50, 40}}, pmScale);
    // Three beats to the measure, the first accented.
    w.Algorithm(root.get(), kMeter,
                TBlock().i32(401).i32(0).i32(0).i32(1).text("Waltz").i32(0).i32(8 * kMeasure).i32(240).i32(
                    0x9F9FFF).i32(2).i32(1).i32(1).i32(3).i32(2));
    sineMelody(w, root.get(), 2, {0.6f, 0.4f});
    return root;
}

TRoot freeMeter(TSampleWorld& w)
{
    TRoot root = piece(w, {{"Marimba", 0, gmMarimba, 60, 84, 72}, {"Vibraphone", 1, gmVibraphone, 53, 72, 60}}, pmScale);
    // Weights 4 1 2 1 over eighths: strong, weak, middle, weak.
    w.Algorithm(root.get(), kFreeMeter,
                TBlock().i32(401).i32(0).i32(0).i32(1).text("Weights 4 1 2 1 in eighths").i32(0).i32(8 * kMeasure).i32(120).i32(
                    0x9F9FFF).i32(4).i32(4).i16(4).i16(1).i16(2).i16(1));
    sineMelody(w, root.get(), 2, {0.6f, 0.4f});
    return root;
}

TRoot algoTexture(TSampleWorld& w)
{
    TRoot root = piece(w, {{"Violin", 0, gmViolin, 67, 86, 74}, {"Viola", 1, gmViola, 55, 74, 62}, {"Cello", 2, gmCello, 43, 62, 50},
            {"Harp", 3, gmHarp, 36, 60, 48}}, pmScale);
    // The grid of the first half lets the upper strings play alone, the
    // grid of the second half everyone.
    TBlock b;
    b.i32(402).i32(0).i32(0).i32(0).i32(2);
    for (int half = 0; half < 2; ++half) {
        b.i32(half * 4 * kMeasure).i32(4 * kMeasure).i32(0xFFB5DA).i32(0).i16(8).i16(1).i16(0).i16(0);
        for (int row = 0; row < 8; ++row)
            b.i8(half == 1 || row < 2);
        b.text(half == 0 ? "Upper strings" : "Everyone");
    }
    w.Algorithm(root.get(), kAlgoTexture, b);
    sineMelody(w, root.get(), 2, {0.6f, 0.4f});
    return root;
}

TRoot sustainNote(TSampleWorld& w)
{
    TRoot root = piece(w, {{"Organ", 0, gmOrgan, 55, 79, 67}, {"Bass", 1, gmFingeredBass, 28, 47, 36}}, pmScale);
    // Measures 2 and 6 hold the note sounding as they begin.
    w.Algorithm(root.get(), kSustain,
                TBlock().i32(501).i32(0).i32(0).i32(0).i32(0).i32(0).i32(2).i32(kMeasure).i32(kMeasure).i32(
                    5 * kMeasure).i32(kMeasure));
    sineMelody(w, root.get(), 2, {0.6f, 0.4f});
    return root;
}

TRoot dynamics(TSampleWorld& w)
{
    TRoot root = piece(w, {{"Strings", 0, gmStrings, 55, 79, 67}, {"Timpani", 1, 47, 36, 55, 43}}, pmScale);
    // One crescendo from a tenth to full over the eight measures. The
    // envelope scales each track's start "Volume", so the tracks start at
    // full volume (127) and the crescendo ends there.
    for (const char* name : {"Strings", "Timpani"})
        w.Range(named(root.get(), name), "Volume", 1, 127, 127);
    w.Algorithm(root.get(), kDynamics,
                TBlock().i32(500).i32(0).i32(0).i32(1).i32(0).i32(8 * kMeasure).i16(10).i16(100).i16(1).i16(0).i32(0));
    sineMelody(w, root.get(), 2, {0.6f, 0.4f});
    return root;
}

TRoot fixedVoicing(TSampleWorld& w)
{
    TRoot root = piece(w, {{"Soprano", 0, gmChoir, 64, 81, 72}, {"Alto", 1, gmChoir, 55, 74, 64}, {"Tenor", 2, gmChoir, 48, 67, 57},
            {"Bass", 3, gmChoir, 40, 60, 48}}, pmScale);
    // Four chords, each voice holding its pitch for two measures.
    const int16_t chords[4][4] = {{72, 64, 55, 48}, {72, 64, 57, 45}, {72, 65, 57, 41}, {71, 62, 55, 43}};
    const char* const names[4] = {"C major", "A minor", "F major", "G major"};
    TBlock b;
    b.i32(500).i32(0).i32(0).i32(0).i32(4);
    for (int c = 0; c < 4; ++c) {
        b.i32(c * 2 * kMeasure).i32(2 * kMeasure).i32(-1).i32(0).i32(0).i32(0).text(names[c]).i32(8);
        for (int voice = 0; voice < 8; ++voice)
            b.i16(voice < 4 ? chords[c][voice] : 0);
        b.i32(0x80FF00);
    }
    w.Algorithm(root.get(), kVoicing, b);
    return root;
}

TRoot twelveTone(TSampleWorld& w)
{
    TRoot root = w.Composition(8);
    TBlock b;
    b.i32(402).i32(0).i32(0).i32(0).i32(0).i32(12);
    for (int pitchClass : {0, 11, 3, 4, 8, 7, 9, 5, 6, 1, 2, 10})
        b.i32(pitchClass);
    b.i32(1).i32(0).i32(8 * kMeasure).text("Row").i32(0xFFB871).i16(0).i16(0).i16(64).i16(0).i16(0).i16(0);
    TAbstrMusicObject* group = w.Algorithm(root.get(), kTwelveTone, b);
    if (group)
        tracks(w, group, {{"Piano", 0, gmPiano, 55, 84, 66}, {"Clarinet", 1, gmClarinet, 50, 79, 60}}, pmAll);
    return root;
}

TRoot comments(TSampleWorld& w)
{
    TRoot root = piece(w, {{"Guitar", 0, gmNylonGuitar, 52, 76, 64}, {"Flute", 1, gmFlute, 67, 88, 76}}, pmScale);
    w.Algorithm(root.get(), kComments,
                TBlock().i32(400).i32(2).i32(0).i32(4 * kMeasure).text("First half").text(
                    "The first half: the flute and the guitar\r\nfollow one curve in their own ranges.").i32(0x00FFFF)
                    .i32(4 * kMeasure).i32(4 * kMeasure).text("Second half").text("The second half: the same curve again.").i32(
                        0xFFFF00));
    sineMelody(w, root.get(), 4, {0.5f, 0.3f, 0.2f});
    return root;
}

// Mappers ---------------------------------------------------------------------

TRoot mapperSample(TSampleWorld& w, int kind, std::initializer_list<TTrackSpec> specs,
                   std::initializer_list<int> codes)
{
    TRoot root = piece(w, specs, pmScale);
    mapper(w, root.get(), kind, codes);
    return root;
}

TRoot ifsWalk(TSampleWorld& w)
{
    return mapperSample(w, kIfsWalk,
                        {{"Celesta (X)", 0, gmCelesta, 67, 88, 76}, {"Harp (Y)", 1, gmHarp, 48, 72, 60}}, {1, 2});
}

TRoot quadraticWalk(TSampleWorld& w)
{
    return mapperSample(w, kQuadraticWalk,
                        {{"Vibraphone (X)", 0, gmVibraphone, 60, 84, 72}, {"Marimba (Y)", 1, gmMarimba, 48, 72, 60}},
                        {1, 2});
}

TRoot ifsPicture(TSampleWorld& w)
{
    return mapperSample(w, kIfsPicture,
                        {{"Flute (red)", 0, gmFlute, 67, 88, 76}, {"Clarinet (green)", 1, gmClarinet, 55, 76, 64},
                         {"Cello (blue)", 2, gmCello, 36, 57, 45}},
                        {1, 2, 3});
}

TRoot quadraticPicture(TSampleWorld& w)
{
    return mapperSample(w, kQuadraticPicture,
                        {{"Piano (red)", 0, gmPiano, 60, 84, 72}, {"Strings (green)", 1, gmStrings, 48, 72, 60},
                         {"Bass (blue)", 2, gmFingeredBass, 28, 50, 40}},
                        {1, 2, 3});
}

TRoot freePicture(TSampleWorld& w)
{
    TRoot root = mapperSample(w, kFreePicture,
                              {{"Oboe (red)", 0, gmOboe, 60, 81, 70}, {"Guitar (green)", 1, gmNylonGuitar, 48, 72, 60},
                               {"Bassoon (blue)", 2, gmBassoon, 34, 55, 45}},
                              {1, 2, 3});
    // The orbit the scan walks, after the attractor's marker: a figure of
    // eight across the picture.
    w.Patch(named(root.get(), "Free-Form Picture Scan"), [](QByteArray& b) {
        const int marker = b.lastIndexOf(TBlock().i32(0x0001631D).Bytes);
        if (marker < 0)
            return false;
        TBlock orbit;
        orbit.i32(48);
        for (int k = 0; k < 48; ++k) {
            const double t = 2 * M_PI * k / 48;
            orbit.f32(float(0.5 + 0.4 * std::sin(t))).f32(float(0.5 + 0.4 * std::sin(2 * t)));
        }
        b.truncate(marker + 4);
        b += orbit.Bytes;
        return true;
    });
    return root;
}

// Group control -----------------------------------------------------------

// An envelope event over the whole piece: on each target (by its position
// among the targets) the variable follows `shape`, the eleven values of an
// envelope (three segment widths, the levels at their starts and at the
// end in percent of the range, and the bands around them).
QByteArray envelopeBlock(int variable, const std::vector<std::vector<int16_t>>& shapes)
{
    TBlock b;
    b.i32(402).i32(0).i32(0).i16(0).i16(0).i32(1);
    b.i32(0).i32(8 * kMeasure).i32(9549311).i32(0).i32(8).bytes("Arches").i8(0).i8(0);
    b.i32(int32_t(shapes.size()));
    for (size_t target = 0; target < shapes.size(); ++target) {
        b.i32(int32_t(target)).i32(variable);
        for (int16_t value : shapes[target])
            b.i16(value);
        b.i16(0);
    }
    return b;
}

const std::vector<std::vector<int16_t>> kArches = {
    {40, 20, 40, 0, 100, 60, 0, 5, 5, 5, 5},
    {20, 40, 40, 100, 20, 80, 40, 5, 5, 5, 5},
    {30, 30, 40, 50, 0, 100, 50, 5, 5, 5, 5},
};

TRoot envelopeGroup(TSampleWorld& w)
{
    TRoot root = w.Composition(8);
    TAbstrMusicObject* group = w.Algorithm(root.get(), kEnvelopeGroup);
    if (group) {
        tracks(w, group,
               {{"Violin", 0, gmViolin, 62, 88, 74}, {"Viola", 1, gmViola, 50, 76, 62},
                {"Cello", 2, gmCello, 36, 62, 48}},
               pmScale);
        // The block names its targets by position among the group's members,
        // which a change of the tree resolves at once: it goes in once they
        // are there.
        replaceBlock(w, group, envelopeBlock(w.VariableIndex("Pitch"), kArches));
    }
    return root;
}

TRoot envelopeAlgorithm(TSampleWorld& w)
{
    TRoot root = piece(w, {{"Trumpet", 0, gmTrumpet, 58, 82, 70}, {"Horn", 1, gmFrenchHorn, 46, 70, 58},
            {"Trombone", 2, gmTrombone, 36, 60, 48}}, pmScale);
    w.Algorithm(root.get(), kEnvelopeAlgorithm, envelopeBlock(w.VariableIndex("Pitch"), kArches));
    return root;
}

// Spans each setting the "Pitch" range of every track under `holder` (the
// group or the root), a fourth higher from span to span.
QByteArray variableControlBlock(TSampleWorld& w, TAbstrMusicObject* holder)
{
    const int pitch = w.VariableIndex("Pitch");
    TParametersVector parms;
    holder->CollectParameters(parms, 0);
    TBlock b;
    b.i32(402).i32(0).i32(0).i16(0).i16(0).i32(4);
    for (int span = 0; span < 4; ++span) {
        b.i32(span * 2 * kMeasure).i32(2 * kMeasure).i32(0xFFFFB7).i32(0).text(QByteArray("Span ") + QByteArray::number(span + 1));
        TBlock records;
        int position = 0, count = 0;
        for (TAbstrParameters* p : parms) {
            TVariableProperties v;
            if (p->GetVariableCount() > 0 && (p->GetParmTypeFlags() & obfNoteTrack) && p->GetVariableValue(v, pitch)) {
                v.SetLow = v.Low = v.Low + 5 * span;
                v.SetHigh = v.High = v.High + 5 * span;
                v.SetStart = v.Value = v.PreviousValue = (v.Low + v.High) / 2;
                records.i32(position).i32(pitch).i32(int32_t(v.Flags));
                for (int32_t f : {v.Maximum, v.Minimum, v.High, v.Low, v.Value, v.PreviousValue, v.ChangeLimit, v.Step,
                                  v.SetHigh, v.SetLow, v.SetStart, v.SetChangeLimit, v.Reserved1, v.Reserved2})
                    records.i32(f);
                ++count;
            }
            position += p->GetVariableCount() > 0;
        }
        b.i32(count).bytes(records);
    }
    return b;
}

TRoot variableControlGroup(TSampleWorld& w)
{
    TRoot root = w.Composition(8);
    TAbstrMusicObject* group = w.Algorithm(root.get(), kControlGroup);
    if (group) {
        tracks(w, group, {{"Clarinet", 0, gmClarinet, 55, 67, 60}, {"Bassoon", 1, gmBassoon, 36, 48, 43}}, pmScale);
        replaceBlock(w, group, variableControlBlock(w, group));
    }
    sineMelody(w, root.get(), 1, {0.6f, 0.4f});
    return root;
}

TRoot variableControlAlgorithm(TSampleWorld& w)
{
    TRoot root = piece(w, {{"Oboe", 0, gmOboe, 60, 72, 65}, {"Cello", 1, gmCello, 40, 52, 45}}, pmScale);
    TAbstrMusicObject* algo = w.Algorithm(root.get(), kControlAlgorithm);
    replaceBlock(w, algo, variableControlBlock(w, root.get()));
    sineMelody(w, root.get(), 1, {0.6f, 0.4f});
    return root;
}

// Duration and attack groups: one event over the piece, in its kind's
// colour (the duration groups' 0xFFD891, the attack groups' 0xFFB871).
constexpr int kDurationColour = 0xFFD891, kAttackColour = 0xFFB871;
QByteArray patternGroupBlock(std::initializer_list<int16_t> attacks, int colour, const char* name)
{
    TBlock b;
    b.i32(500).i32(0).i32(0).i32(0).i32(0).i32(0).i32(1).i32(0).i32(8 * kMeasure).i32(1).i32(int32_t(attacks.size()));
    for (int16_t a : attacks)
        b.i16(a);
    return b.i32(colour).i32(0).text(name);
}
QByteArray algorithmicGroupBlock(int high, int low, int start, int multiplier, int colour, const char* name)
{
    return TBlock()
        .i32(500).i32(0).i32(0).i32(0).i32(0).i32(0).i32(1).i32(0).i32(8 * kMeasure)
        .i16(int16_t(high)).i16(int16_t(low)).i16(int16_t(start)).i16(int16_t(multiplier))
        .i32(colour).i32(0).text(name);
}

TRoot groupSample(TSampleWorld& w, int kind, const QByteArray& block, std::initializer_list<TTrackSpec> specs,
                  const QStringList& controlled)
{
    TRoot root = w.Composition(8);
    TAbstrMusicObject* group = w.Algorithm(root.get(), kind, block);
    if (group)
        tracks(w, group, specs, pmScale);
    w.Control(sineMelody(w, root.get(), 2, {0.6f, 0.3f, 0.1f}), controlled);
    return root;
}

TRoot durationGroup(TSampleWorld& w)
{
    return groupSample(w, kDurationGroup, patternGroupBlock({2, 1}, kDurationColour, "Two, then one"),
                       {{"Flute", 0, gmFlute, 67, 88, 76}, {"Clarinet", 1, gmClarinet, 55, 76, 64},
                        {"Bassoon", 2, gmBassoon, 36, 57, 45}},
                       {QStringLiteral("Pitch")});
}

TRoot attackGroup(TSampleWorld& w)
{
    return groupSample(w, kAttackGroup, patternGroupBlock({2, 1, 3}, kAttackColour, "Two, one, three"),
                       {{"Marimba", 0, gmMarimba, 60, 84, 72}, {"Vibraphone", 1, gmVibraphone, 55, 79, 67},
                        {"Pizzicato", 2, gmPizzicato, 43, 67, 55}},
                       {QStringLiteral("Pitch")});
}

TRoot algorithmicDurationGroup(TSampleWorld& w)
{
    return groupSample(w, kAlgoDurationGroup,
                       algorithmicGroupBlock(4, 1, 2, 1, kDurationColour, "Held by the melody's count"),
                       {{"Horn", 0, gmFrenchHorn, 53, 74, 62}, {"Cello", 1, gmCello, 36, 57, 45},
                        {"Harp", 2, gmHarp, 60, 84, 72}},
                       {QStringLiteral("Pitch"), QStringLiteral("Attack Count")});
}

TRoot algorithmicAttackGroup(TSampleWorld& w)
{
    return groupSample(w, kAlgoAttackGroup,
                       algorithmicGroupBlock(4, 1, 2, 1, kAttackColour, "Turns by the melody's count"),
                       {{"Xylophone", 0, 13, 67, 91, 79}, {"Marimba", 1, gmMarimba, 55, 79, 67},
                        {"Acoustic Bass", 2, gmAcousticBass, 31, 52, 40}},
                       {QStringLiteral("Pitch"), QStringLiteral("Attack Count")});
}

// Pattern and rhythm kinds ---------------------------------------------------

TRoot rhythm(TSampleWorld& w)
{
    TRoot root = piece(w, {{"Nylon Guitar", 0, gmNylonGuitar, 55, 76, 64}, {"Acoustic Bass", 1, gmAcousticBass, 31, 52, 40}}, pmScale);
    // Lengths in time steps: a dotted quarter, an eighth, two quarters.
    TBlock b;
    b.i32(401).i32(0).i32(0).i32(1).i32(0).i32(8 * kMeasure).text("Habanera").i32(4).i16(3).i16(1).i16(2).i16(2);
    w.Algorithm(root.get(), kRhythm, b);
    sineMelody(w, root.get(), 2, {0.6f, 0.3f, 0.1f});
    return root;
}

TRoot contours(TSampleWorld& w)
{
    TRoot root = piece(w, {{"Flute", 0, gmFlute, 60, 96, 72}, {"Clarinet", 1, gmClarinet, 50, 86, 62},
            {"Bassoon", 2, gmBassoon, 34, 70, 45}}, pmScale);
    // Each cell moves the tracks' pitch by 24 less its row: a scale up an
    // octave and back, an eighth a cell.
    const int steps[] = {0, 2, 4, 5, 7, 9, 11, 12, 11, 9, 7, 5, 4, 2, 0, -1};
    TBlock b;
    b.i32(501).i32(0).i32(0).i32(0).i32(0).i32(1).i32(0).i32(8 * kMeasure).i32(0x95B8FF).i32(0).i32(0);
    b.text("Up and down").i32(64);
    for (int cell = 0; cell < 64; ++cell)
        b.i16(int16_t((24 - steps[cell % 16]) << 8));
    w.Algorithm(root.get(), kContours, b);
    return root;
}

// A pattern event over the piece, named and in its kind's colour: a grid
// of `rows` rows and `columns` columns with the cells `set` (row, column)
// on.
QByteArray patternBlock(int rows, int columns, const std::vector<std::pair<int, int>>& set, const char* name,
                        int colour)
{
    QByteArray cells(rows * columns, '\0');
    for (auto [r, c] : set)
        cells[r * columns + c] = 1;
    return TBlock()
        .i32(402).i32(0).i32(0).i32(0).i32(1).i32(0).i32(8 * kMeasure).i32(0).i32(0).text(name)
        .i32(colour).i32(rows).i32(columns).bytes(cells);
}

// The kinds' colours of a new pattern event.
constexpr int kPatternColour = 0x4080FF, kBassRelativeColour = 0xC080FF, kPercussionColour = 0xFFFFC8;

// A row a semitone: the reference row 7 is the base pitch, row 3 a major
// third above it and row 0 a fifth.
constexpr int kRoot = 7, kThird = 3, kFifth = 0;

// The pattern generator plays column 0 at the base pitch (the track's start,
// C) and every column after it relative to that: C E G E, twice, an eighth
// each, a measure of a broken C major chord.
const std::vector<std::pair<int, int>> kBrokenChord = {{kRoot, 0}, {kThird, 1}, {kFifth, 2}, {kThird, 3},
                                                       {kRoot, 4}, {kThird, 5}, {kFifth, 6}, {kThird, 7}};

TRoot patternGenerator(TSampleWorld& w)
{
    TRoot root = w.Composition(8);
    TAbstrMusicObject* group = w.Algorithm(root.get(), kPatternGenerator,
                                           patternBlock(8, 8, kBrokenChord, "Broken chord", kPatternColour));
    if (group)
        tracks(w, group,
               {{"Keyboard", 0, gmElectricPiano, 55, 84, 60}, {"Bass", 1, gmFingeredBass, 28, 55, 36}}, pmScale);
    return root;
}

// The bass-relative generator never plays its column 0, which only marks
// the anchor's row: the kind's 8 x 9 grid has the eight eighths of a
// measure after it, root, fifth, third, fifth of the scale's first tone,
// twice.
const std::vector<std::pair<int, int>> kBassFigure = {{kRoot, 0},  {kRoot, 1}, {kFifth, 2}, {kThird, 3}, {kFifth, 4},
                                                      {kRoot, 5},  {kFifth, 6}, {kThird, 7}, {kFifth, 8}};

TRoot bassRelativePattern(TSampleWorld& w)
{
    TRoot root = w.Composition(8);
    TAbstrMusicObject* group = w.Algorithm(root.get(), kBassRelativePattern,
                                           patternBlock(8, 9, kBassFigure, "Root, fifth, third, fifth",
                                                        kBassRelativeColour));
    if (group)
        tracks(w, group,
               {{"Bass", 0, gmFingeredBass, 28, 55, 36}, {"Guitar", 1, gmCleanGuitar, 48, 76, 55},
                {"Organ", 2, gmOrgan, 55, 84, 64}},
               pmScale);
    return root;
}

TRoot percussionPattern(TSampleWorld& w)
{
    TRoot root = w.Composition(8);
    // Row 126 less the General MIDI drum: bass drum 36, snare 38, closed
    // hi-hat 42, open hi-hat 46; eight eighths.
    std::vector<std::pair<int, int>> set;
    for (int column : {0, 4, 5})
        set.push_back({126 - 36, column});
    for (int column : {2, 6})
        set.push_back({126 - 38, column});
    for (int column = 0; column < 7; ++column)
        set.push_back({126 - 42, column});
    set.push_back({126 - 46, 7});
    TAbstrMusicObject* group =
        w.Algorithm(root.get(), kPercussion, patternBlock(127, 8, set, "Rock beat", kPercussionColour));
    if (group)
        tracks(w, group, {{"Drums", kDrumChannel, 0, 24, 84, 36}}, pmAll);
    tracks(w, root.get(), {{"Bass", 1, gmFingeredBass, 28, 50, 40}}, pmScale);
    sineMelody(w, root.get(), 2, {0.6f, 0.4f});
    return root;
}

TRoot arpeggio(TSampleWorld& w)
{
    TRoot root = w.Composition(8);
    TAbstrMusicObject* chords = w.Object(root.get(), kChordTrack, QStringLiteral("C Am F G"));
    // Each column one note of the run, its row the chord step: up and back.
    const int rows[8] = {7, 6, 5, 4, 3, 4, 5, 6};
    QByteArray cells(64, '\0');
    for (int column = 0; column < 8; ++column)
        cells[rows[column] * 8 + column] = 1;
    // A run a measure: each track's note lasts the measure (eight steps of
    // an eighth), and the automatic offset spreads the eight notes of the
    // run evenly over it, all ending at the chord's end (Options 0), so
    // every run starts where its chord does.
    TBlock b;
    b.i32(501).i32(0).i32(0).i32(0).i32(0).i32(1).i32(0).i32(8 * kMeasure);
    b.i16(pmChord).i16(5).i16(100).i16(0).i16(0).i16(2).i32(0x95B8FF).i32(0).i32(0).text("Broken chords");
    b.i32(8).i32(8).bytes(cells);
    TAbstrMusicObject* group = w.Algorithm(root.get(), kArpeggio, b);
    if (group)
        tracks(w, group, {{"Harp", 0, gmHarp, 48, 84, 60}, {"Piano", 1, gmPiano, 36, 72, 48}}, pmChord);
    for (TAbstrMusicObject* track : {named(root.get(), "Harp"), named(root.get(), "Piano")}) {
        w.Range(track, "Duration", 8, 8, 8);
        keepInRange(w, track);
    }
    progression(chords);
    // The chord sounds before the group asks for it.
    if (chords)
        root->AddChild(chords, nullptr, cpFirst);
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
        {"Composition - sections that change key, tempo and pace.kvp", compositionSections},
        {"Tempo Track - an accelerando and a ritardando.kvp", tempoTrack},
        {"Midi Controllers - pan and modulation following the melody.kvp", controllerTrack},
        {"Note Tracks - eighths, quarters and halves in three ranges.kvp", noteTracks},
        {"Layer Group - brass playing only in its sections.kvp", layerGroup},
        {"Thematic Sequence - a theme returning transposed.kvp", thematicSequence},
        {"Instrumental Texture - high and low winds taking turns.kvp", instrumentalTexture},
        {"Hierarchical Meter - a waltz accent.kvp", hierarchicalMeter},
        {"Free Meter - weights four one two one.kvp", freeMeter},
        {"Algo Texture - upper strings alone, then all together.kvp", algoTexture},
        {"Sustain Note - held notes in measures two and six.kvp", sustainNote},
        {"Dynamics - one long crescendo.kvp", dynamics},
        {"Fixed Voicing - four chords for a choir.kvp", fixedVoicing},
        {"12-tone Composition Group - a row for piano and clarinet.kvp", twelveTone},
        {"Comments - notes for the reader on the time line.kvp", comments},
        {"2D-IFS Attractor Walk - X and Y as two voices.kvp", ifsWalk},
        {"2D-Quadratic Attractor Walk - X and Y as two voices.kvp", quadraticWalk},
        {"2D-IFS Picture Scan - red, green and blue as three voices.kvp", ifsPicture},
        {"2D-Quadratic Picture Scan - red, green and blue as three voices.kvp", quadraticPicture},
        {"Free-Form Picture Scan - red, green and blue as three voices.kvp", freePicture},
        {"Envelopes Group - three string arches.kvp", envelopeGroup},
        {"Envelopes Algorithm - three brass arches.kvp", envelopeAlgorithm},
        {"Variables Control Group - the winds rising span by span.kvp", variableControlGroup},
        {"Variables Control Algorithm - oboe and cello rising span by span.kvp", variableControlAlgorithm},
        {"Duration Group - notes held over two and one of the flute's.kvp", durationGroup},
        {"Attack Group - the playing passed on by two, one and three.kvp", attackGroup},
        {"Algorithmic Duration Group - held notes counted by the melody.kvp", algorithmicDurationGroup},
        {"Algorithmic Attack Group - turns counted by the melody.kvp", algorithmicAttackGroup},
        {"Rhythm - a habanera for guitar and bass.kvp", rhythm},
        {"Melodic Contours - a scale up and down in three winds.kvp", contours},
        {"Pattern Generator - a broken chord on keyboard and bass.kvp", patternGenerator},
        {"Bass-Relative Pattern Generator - bass, guitar and organ.kvp", bassRelativePattern},
        {"Percussion Pattern - a rock beat on channel 10.kvp", percussionPattern},
        {"Arpeggio - the chords of a progression broken into runs.kvp", arpeggio},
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
