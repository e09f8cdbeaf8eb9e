// The tempo track: see tempoparms.h. Its state block is layout 402.
#include "tempoparms.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <string>

#include "absmusicform.h"
#include "abstrcompenv.h"
#include "bytestream.h"
#include "kvkindpicture.h"

namespace kvtempo {

namespace {

const char* const kImageResource = ":/KV14Tempo/IMAGE0";
constexpr int kEventBytes = 12;
constexpr int32_t kMicrosecondsPerMinute = 60000000;
constexpr int32_t kTopTempo = 240;  // reaches 5 pixels below the row's top
const QColor kTempoColor(0x00, 0x80, 0x00);
constexpr int kTempoPenWidth = 3;

}  // namespace

TTrackParms::TTrackParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags)
    : TKVEventTrack(factory, parmTypeID, parmTypeFlags)
{
    Bitmap = kvKindPicture(QString::fromLatin1(kImageResource));
}

// A composition holds one tempo map: the track is never copied.
TAbstrParameters* TTrackParms::Clone() const { return nullptr; }

int32_t TTrackParms::MicrosecondsOf(int32_t tempo)
{
    if (tempo <= 0)
        return 0;
    return std::min(kMicrosecondsPerMinute / tempo, kMaxMicroseconds);
}

// Rounded to the nearest: most writers store a tempo's microseconds rounded
// (666,667 for 90), which truncation would read as one less. The export's
// own truncated values (666,666) still read as the tempo they came from.
int32_t TTrackParms::TempoOf(int32_t microseconds)
{
    return microseconds > 0 ? (kMicrosecondsPerMinute + microseconds / 2) / microseconds : 0;
}

TAbstrParameters::CompState TTrackParms::PreCompose(TAbstrCompEnvironment& env, int start, int end)
{
    if (CompositionMode != cmOff) {
        LastTempo = 0;
        if (CompositionMode == cmReplace)
            DeleteTMEventRange(start, end);
    }
    return TKVParameters::PreCompose(env, start, end);
}

// The environment's tempo is 0 until the composition object sets one, so a
// composition without sections records nothing.
TAbstrParameters::CompState TTrackParms::Compose(TAbstrCompEnvironment& env, int time)
{
    const int32_t tempo = env.GetTempo();
    if (CompositionState == csActive && tempo != LastTempo) {
        LastTempo = tempo;
        TMusicEvent event;
        event.Time = time;
        event.Duration = 0;
        event.Tempo = tempo;
        AppendEvent(event);
    }
    return CompositionState;
}

void TTrackParms::Display(TAbstrMusicForm& view, const TDataDisplayInfo&, QRect& row, int from, int to) const
{
    TTimelineInfo timeline;
    view.GetTimelineInfo(timeline);
    QPainter* canvas = timeline.Canvas;
    if (!canvas)
        return;
    const QPen kept = canvas->pen();
    QPen pen = kept;
    pen.setColor(kTempoColor);
    pen.setWidth(kTempoPenWidth);
    canvas->setPen(pen);
    DrawEventLines(view, row, from, to, [](const TMusicEvent& e) { return double(e.Tempo) / kTopTempo; });
    canvas->setPen(kept);
}

bool TTrackParms::FillRecord(const TMusicEvent& event, MidiEvent& record) const
{
    const int32_t m = MicrosecondsOf(event.Tempo);
    if (m == 0)
        return false;  // a tempo of 0 or less has no length of a quarter note
    record.Time = uint32_t(event.Time);
    record.Status = 0;
    record.Data1 = uint8_t(m >> 16);
    record.Data2 = uint8_t(m >> 8);
    record.Data3 = uint8_t(m);
    return true;
}

int TTrackParms::DataToMidi(MidiEvent** events, bool) const
{
    return ExportRecords(events);
}

void TTrackParms::DataToMidi(TMidiEventSet& events, int start, int end) const
{
    PlayRecords(events, start, end);
}

// The tempo records of a file's map; a count of 0 ends an import.
void TTrackParms::MidiToData(MidiEvent* events, int count)
{
    if (!events || count <= 0)
        return;
    for (int i = 0; i < count; ++i) {
        const MidiEvent& record = events[i];
        const int32_t m = record.Data1 << 16 | record.Data2 << 8 | record.Data3;
        if (record.Status != 0 || m == 0)
            continue;
        TMusicEvent event;
        event.Time = int32_t(record.Time);
        event.Duration = 0;
        event.Tempo = TempoOf(m);
        AppendEvent(event);
    }
}

// Tempo is not recorded from MIDI input.
void TTrackParms::MidiToData(const TMidiEventVector&) {}

int TTrackParms::SaveToStream(unsigned char** buffer, int) const
{
    KVByteWriter w;
    w.WriteI32(kTempoLayout);
    w.WriteI32(int8_t(CompositionMode));
    {
        auto lock = LockEvents();
        w.WriteI32(int32_t(Events.size()));
        for (const TMusicEvent* e : Events) {
            w.WriteI32(e->Time);
            w.WriteI32(e->Duration);
            w.WriteI32(e->Tempo);
        }
    }
    kvWriteInstrumentPart(w, Instrument);
    if (buffer)
        *buffer = w.TakeArray();
    return w.Size();
}

// Another layout leaves the track as it is; a damaged block throws
// EStreamError and leaves it as it is too.
void TTrackParms::LoadFromStream(unsigned char* buffer, int size)
{
    KVByteReader r(reinterpret_cast<const char*>(buffer), buffer ? size : 0);
    int32_t version = 0;
    std::vector<TMusicEvent> read;
    TKVInstrumentPart part;
    uint8_t mode = 0;
    try {
        version = r.ReadI32();
        if (version != kTempoLayout)
            return;
        mode = uint8_t(r.ReadU32());
        const int32_t count = r.ReadCount(kEventBytes);
        read.reserve(size_t(count));
        for (int32_t i = 0; i < count; ++i) {
            TMusicEvent e;
            e.Time = r.ReadI32();
            e.Duration = r.ReadI32();
            e.Tempo = r.ReadI32();
            read.push_back(e);
        }
        kvReadInstrumentPart(r, part);
    } catch (const EStreamError& e) {
        throw EStreamError("The tempo track's state block (layout " + std::to_string(version) +
                           ") is damaged and was not read: " + e.what());
    }
    // A track without an instrument gets none from the block.
    std::unique_ptr<TAbstrInstrument> replacement(kvInstrumentForPart(part, Instrument, d_factory, true));
    AppendEvents(read);
    // A mode word no mode has reads as cmReplace; the state follows at the
    // next run.
    CompositionMode = mode >= cmReplace && mode <= cmOff ? CompMode(mode) : cmReplace;
    kvApplyInstrumentPart(*this, part, replacement.release());
}

}  // namespace kvtempo
