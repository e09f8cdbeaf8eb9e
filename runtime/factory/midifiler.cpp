// The MIDI filer reaches the toolkit object only through its virtual
// operations, so the factory needs the toolkit's header but not its library.
#include "midifiler.h"

#include <QVariant>
#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "abstrfactory.h"
#include "abstriodevice.h"
#include "abstrmusicobject.h"
#include "abstrparameters.h"
#include "factory.h"
#include "kvmusicend.h"
#include "maxmidismf.h"

const char* const TMidiFiler::TempoTrackName = "Tempo Track";

namespace {

const char* const noDataTracks = "Unable to create data tracks";

// What a General MIDI player starts every channel with, and sets it back
// to at a reset. A note track of an import plays at these levels where the
// file sets none, and its export writes them, so that the file keeps its
// balance: the instrument's own defaults (volume 64) would make such a
// channel 7.7 dB quieter than one the file sets. Reverb and chorus start at
// 0, as fluidsynth starts them.
struct StartLevel {
    const char* Setting;
    uint8_t Controller;
    int Value;
};
const StartLevel generalMidiStart[] = {{"Volume", 7, 100}, {"Pan", 10, 64}, {"Reverb", 91, 0}, {"Chorus", 93, 0}};
constexpr int kLevels = int(std::size(generalMidiStart));
constexpr uint8_t kExpression = 11;
constexpr int kFullExpression = 127;
// No program change has reached the channel: a player plays its own first
// program, and the track sends none.
constexpr int kNoProgram = -1;

// What a channel plays its first note with.
struct TChannelStart {
    int Program = kNoProgram;
    std::array<int, kLevels> Levels;  // the volume with the expression taken in
};
using TChannelStarts = std::array<TChannelStart, 16>;

// One message that sets what a channel plays with, placed as a player meets
// it: by time, at one tick by file track, within a track in its order; a
// reset goes before the channel's message it was read before.
struct TChannelMove {
    uint32_t Time;
    int Source;
    uint32_t Index;   // among the file track's messages of the channel
    bool Reset;
    MidiEvent Event;  // when not a reset
};

bool movesBefore(const TChannelMove& a, const TChannelMove& b)
{
    if (a.Time != b.Time)
        return a.Time < b.Time;
    if (a.Source != b.Source)
        return a.Source < b.Source;
    if (a.Index != b.Index)
        return a.Index < b.Index;
    return a.Reset && !b.Reset;
}

// What each channel plays its first note with, whichever track of the file
// sets it (a set-up track, the track of the tempo map): the last program
// and levels set up to the channel's first note, at 0 on a channel without
// notes; a reset before them sets the channel back to a player's start, as
// a player sets it. A channel whose program is first changed after its
// first note takes that program, the last of several at that tick as a
// player meets them. The instrument holds no expression: the
// volume a channel plays at is its volume times its expression. Every track of an
// import on a channel takes that channel's start, a track without notes
// (lyrics) too: each track's export sets its program and levels at 0, and
// one of its own would change the channel's.
TChannelStarts channelStarts(const SmfFile& file)
{
    std::array<uint32_t, 16> firstNote;
    firstNote.fill(UINT32_MAX);
    for (const SmfTrack& track : file.Tracks)
        for (const MidiEvent& e : track.Events)
            if ((e.Status & 0xF0) == 0x90 && e.Data2 > 0)
                firstNote[e.Status & 0x0F] = std::min(firstNote[e.Status & 0x0F], e.Time);
    for (uint32_t& time : firstNote)
        if (time == UINT32_MAX)
            time = 0;

    std::array<std::vector<TChannelMove>, 16> moves;
    // The program a channel plays at the first program change after its
    // first note: of several at that tick, the one a player meets last.
    std::array<std::optional<TChannelMove>, 16> later;
    for (const SmfTrack& track : file.Tracks) {
        // A file track's messages of one channel all lie in one track here.
        std::array<uint32_t, 16> index{};
        for (const MidiEvent& e : track.Events) {
            if (e.Status < 0x80 || e.Status >= 0xF0)
                continue;
            const int channel = e.Status & 0x0F;
            const uint32_t at = index[channel]++;
            const uint8_t kind = e.Status & 0xF0;
            if (e.Time > firstNote[channel]) {
                const TChannelMove move{e.Time, track.Source, at, false, e};
                if (kind == 0xC0 && (!later[channel] || move.Time < later[channel]->Time ||
                                     (move.Time == later[channel]->Time && movesBefore(*later[channel], move))))
                    later[channel] = move;
                continue;
            }
            bool sets = kind == 0xC0;
            if (kind == 0xB0) {
                sets = e.Data1 == kExpression;
                for (const StartLevel& level : generalMidiStart)
                    sets = sets || e.Data1 == level.Controller;
            }
            if (sets)
                moves[channel].push_back({e.Time, track.Source, at, false, e});
        }
    }
    for (const SmfReset& reset : file.Resets)
        for (int channel = 0; channel < 16; ++channel)
            if (reset.Time <= firstNote[channel])
                moves[channel].push_back({reset.Time, reset.Source, reset.Before[channel], true, {}});

    TChannelStarts starts;
    for (int channel = 0; channel < 16; ++channel) {
        std::vector<TChannelMove>& made = moves[channel];
        std::stable_sort(made.begin(), made.end(), movesBefore);
        int program = kNoProgram, expression = kFullExpression;
        std::array<int, kLevels> levels;
        auto playersStart = [&] {
            for (int i = 0; i < kLevels; ++i)
                levels[i] = generalMidiStart[i].Value;
            expression = kFullExpression;
        };
        playersStart();
        bool programChanged = false;
        for (const TChannelMove& move : made) {
            if (move.Reset) {
                playersStart();
                program = 0;
                programChanged = false;
            } else if ((move.Event.Status & 0xF0) == 0xC0) {
                program = move.Event.Data1;
                programChanged = true;
            } else if (move.Event.Data1 == kExpression) {
                expression = move.Event.Data2;
            } else {
                for (int i = 0; i < kLevels; ++i)
                    if (move.Event.Data1 == generalMidiStart[i].Controller)
                        levels[i] = move.Event.Data2;
            }
        }
        // A program change written just after the first note (behind a
        // pickup note, or a tick late) names the channel's instrument, not
        // the piano a player starts that one note with.
        if (!programChanged && later[channel])
            program = later[channel]->Event.Data1;
        // Volume and expression each scale the level (40 log10 of each
        // over 127 in dB): their product over 127 is one volume as loud.
        levels[0] = (levels[0] * expression + kFullExpression / 2) / kFullExpression;
        starts[size_t(channel)] = {program, levels};
    }
    return starts;
}

bool isTempoTrack(const TAbstrParameters* parms)
{
    TAbstrMusicObject* owner = parms->GetOwner();
    return owner &&
           owner->GetName().compare(QLatin1String(TMidiFiler::TempoTrackName), Qt::CaseInsensitive) == 0;
}

// An imported file is as long as its music, in whole measures, not as long
// as a new composition happens to be.
void fitLengthToEvents(TAbstrMusicObject* root)
{
    // The tempo map alone is no music.
    const int64_t end = kvMusicEnd(root, obfTempoTrack);
    QVariant perMeasure;
    root->GetAttributeValue(QStringLiteral("TicksPerMeasure"), perMeasure);
    const int64_t ticks = perMeasure.toLongLong();
    if (end <= 0 || ticks <= 0)
        return;
    const int64_t measures = std::min<int64_t>((end + ticks - 1) / ticks, INT32_MAX / ticks);
    root->SetAttributeValue(QStringLiteral("Measures"), int(measures));
}

}  // namespace

TMidiFiler::TMidiFiler(TFactory* factory)
    : Factory(factory), SMF(factory ? factory->GetMaxMidiSMF() : nullptr)
{
}

void TMidiFiler::SetFileName(const QString& path) { FileName = path; }

int TMidiFiler::BeginChunk(int) { return 0; }
int TMidiFiler::WriteData(const void*, int) { return 0; }
int TMidiFiler::EndChunk(int) { return 0; }

void TMidiFiler::Read(TAbstrMusicObject* root)
{
    if (FileName.isEmpty() || !root)
        return;
    TRegistrationInfo* noteKind = Factory->FindKindByFlags(obfNoteTrack);
    if (!noteKind)
        throw EFilerError(QString::fromLatin1(noDataTracks));
    TRegistrationInfo* tempoKind = Factory->FindKindByFlags(obfTempoTrack);
    if (!SMF)
        throw EFilerError(QStringLiteral("No MIDI toolkit to read %1 with").arg(FileName));
    // A file that cannot be opened is an error here: an empty composition in
    // its place would look like a successful open.
    if (!SMF->Open(FileName, 'r', 1)) {
        const QString why = SMF->ReadFailure();
        throw EFilerError(FileName + QStringLiteral(": ") +
                          (why.isEmpty() ? QStringLiteral("the file cannot be opened") : why));
    }
    try {
        const int count = SMF->GetTrackCount();
        if (count > MaxTracks)
            throw EFilerError(QStringLiteral("%1 holds %2 tracks; at most %3 are read")
                                  .arg(FileName)
                                  .arg(count)
                                  .arg(MaxTracks));
        const SmfFile* contents = SMF->ReadContents();
        const TChannelStarts starts = contents ? channelStarts(*contents) : TChannelStarts();
        auto readInto = [&](TRegistrationInfo* kind, int index) {
            TAbstrMusicObject* track = Factory->CreateComponent(kind->UniqueID, root, false);
            TAbstrParameters* parms = track ? track->GetParameters() : nullptr;
            if (!parms)
                return;  // the kind refused: the next track is read
            // Composing leaves imported events alone.
            parms->SetCompositionMode(TAbstrParameters::cmOff);
            TAbstrInstrument* instrument = parms->GetInstrument();
            if (instrument)
                instrument->SetAttributeValue(QStringLiteral("Patch"), -1);
            SMF->ReadTrack(track, index);
            // The track's channel is known once it is read.
            const int channel = instrument ? instrument->GetAttributeValue(QStringLiteral("Channel"), -1) : -1;
            if (kind == noteKind && contents && channel >= 0 && channel < 16) {
                const TChannelStart& start = starts[size_t(channel)];
                instrument->SetAttributeValue(QStringLiteral("Patch"), start.Program);
                for (int i = 0; i < kLevels; ++i)
                    instrument->SetAttributeValue(QString::fromLatin1(generalMidiStart[i].Setting), start.Levels[i]);
            }
        };
        // The composition takes the file's meter and key from the map, so
        // that its measures and a file written again agree with the file.
        if (count > 0)
            SMF->ReadTrack(root, 0);
        if (tempoKind && count > 0)
            readInto(tempoKind, 0);
        for (int i = 1; i < count; ++i)
            readInto(noteKind, i);
        fitLengthToEvents(root);
    } catch (...) {
        try {
            SMF->Close();
        } catch (...) {
        }
        throw;
    }
    SMF->Close();
}

void TMidiFiler::Write(TAbstrMusicObject* root)
{
    if (FileName.isEmpty() || !root)
        return;
    if (!SMF)
        throw EFilerError(QStringLiteral("No MIDI toolkit to write %1 with").arg(FileName));
    if (!SMF->Open(FileName, 'w', 1)) {
        // The toolkit keeps the reason for its Close.
        SMF->Close();
        throw EFilerError(FileName + QStringLiteral(": the file cannot be created"));
    }
    try {
        TParametersVector parms;
        root->CollectParameters(parms, 0);
        // When a track named for the tempo is written first, the
        // composition's map joins it there, so that a reader finds one track
        // of meta events and no empty track of the composition's.
        const TAbstrParameters* tempoFirst = nullptr;
        for (const TAbstrParameters* p : parms)
            if (p && !tempoFirst && isTempoTrack(p))
                tempoFirst = p;
        const std::vector<MidiEvent> map = compositionMap(parms);
        for (const TAbstrParameters* p : parms)
            if (p && isTempoTrack(p))
                WriteTrack(p, p == tempoFirst ? map : std::vector<MidiEvent>());
        for (const TAbstrParameters* p : parms) {
            if (!p || isTempoTrack(p))
                continue;
            if (p->GetParmTypeFlags() & obfComposition) {
                if (!tempoFirst)
                    WriteTrack(p, map, false);
            } else {
                WriteTrack(p);
            }
        }
    } catch (...) {
        DiscardWrite();
        throw;
    }
    SMF->Close();
}

// The composition gives the file its tempo map. A tempo track that holds
// tempi (composed from the sections, or imported) gives the tempi instead,
// so the file never carries two tempi at one time.
std::vector<MidiEvent> TMidiFiler::compositionMap(const TParametersVector& parms)
{
    bool tempoFromTrack = false;
    for (const TAbstrParameters* p : parms)
        if (p && (p->GetParmTypeFlags() & obfTempoTrack) && !eventsOf(p).empty())
            tempoFromTrack = true;
    std::vector<MidiEvent> map;
    for (const TAbstrParameters* p : parms)
        if (p && (p->GetParmTypeFlags() & obfComposition))
            for (const MidiEvent& e : eventsOf(p))
                if (!(tempoFromTrack && e.Status == kSmfTempoStatus))
                    map.push_back(e);
    return map;
}

std::vector<MidiEvent> TMidiFiler::TempoMap(const TParametersVector& parms)
{
    std::vector<MidiEvent> tempi;
    auto keepTempi = [&](const std::vector<MidiEvent>& records) {
        for (const MidiEvent& e : records)
            if (e.Status == kSmfTempoStatus)
                tempi.push_back(e);
    };
    keepTempi(compositionMap(parms));
    for (const TAbstrParameters* p : parms)
        if (p && (p->GetParmTypeFlags() & obfTempoTrack) && !(p->GetParmTypeFlags() & obfComposition))
            keepTempi(eventsOf(p));
    // The order a reader meets them in: by time, and at one time the later
    // written one holds.
    std::stable_sort(tempi.begin(), tempi.end(),
                     [](const MidiEvent& a, const MidiEvent& b) { return int32_t(a.Time) < int32_t(b.Time); });
    return tempi;
}

std::vector<MidiEvent> TMidiFiler::eventsOf(const TAbstrParameters* parms)
{
    MidiEvent* raw = nullptr;
    const int count = parms->DataToMidi(&raw, true);
    std::unique_ptr<MidiEvent[]> events(raw);
    if (count <= 0 || !events)
        return {};
    return std::vector<MidiEvent>(events.get(), events.get() + count);
}

void TMidiFiler::WriteTrack(const TAbstrParameters* parms, const std::vector<MidiEvent>& extra, bool ownEvents)
{
    std::vector<MidiEvent> events = ownEvents ? eventsOf(parms) : std::vector<MidiEvent>();
    if (!extra.empty()) {
        events.insert(events.end(), extra.begin(), extra.end());
        // By time; at one time the track's own records come first.
        std::stable_sort(events.begin(), events.end(),
                         [](const MidiEvent& a, const MidiEvent& b) { return int32_t(a.Time) < int32_t(b.Time); });
    }
    if (events.empty())
        return;
    Factory->MakeDeltaTimes(events.data(), int(events.size()));
    SMF->WriteTrack(parms->GetOwner(), events.data(), int(events.size()));
}

void TMidiFiler::DiscardWrite()
{
    // Closing would put the half-written file in place of the old one; the
    // toolkit drops an unfinished write when it is opened again, and a mode
    // other than reading or writing opens nothing.
    try {
        SMF->Open(QString(), '\0', 0);
    } catch (...) {
    }
}
