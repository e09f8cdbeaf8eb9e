// The MIDI filer reaches the toolkit object only through its virtual
// operations, so the factory needs the toolkit's header but not its library.
#include "midifiler.h"

#include <QVariant>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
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

// What a General MIDI player starts every channel with. A note track of an
// import plays at these levels where the file sets none, and its export
// writes them, so that the file keeps its balance: the instrument's own
// defaults (volume 64) would make such a channel 7.7 dB quieter than one
// the file sets. Reverb and chorus start at 0, as fluidsynth starts them.
struct StartLevel {
    const char* Setting;
    int Value;
};
const StartLevel generalMidiStart[] = {{"Volume", 100}, {"Pan", 64}, {"Reverb", 0}, {"Chorus", 0}};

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
        auto readInto = [&](TRegistrationInfo* kind, int index) {
            TAbstrMusicObject* track = Factory->CreateComponent(kind->UniqueID, root, false);
            TAbstrParameters* parms = track ? track->GetParameters() : nullptr;
            if (!parms)
                return;  // the kind refused: the next track is read
            // Composing leaves imported events alone.
            parms->SetCompositionMode(TAbstrParameters::cmOff);
            if (TAbstrInstrument* instrument = parms->GetInstrument()) {
                instrument->SetAttributeValue(QStringLiteral("Patch"), -1);
                if (kind == noteKind)
                    for (const StartLevel& level : generalMidiStart)
                        instrument->SetAttributeValue(QString::fromLatin1(level.Setting), level.Value);
            }
            SMF->ReadTrack(track, index);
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
