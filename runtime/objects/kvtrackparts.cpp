/*
 * Turns a track's display record into drawing settings and reads and writes the instrument part
 * that ends a track's state block. kvPenStyle and kvTrackPen put the record's pen-style byte and
 * colour onto a base pen, and kvSetTrackDisplayInfo gives an owner the track row colours. Loading
 * the instrument part runs in three steps. kvReadInstrumentPart only parses. kvInstrumentForPart
 * decides whether a new instrument must be made. kvApplyInstrumentPart installs that instrument
 * and hands it the stored record. Parsing therefore touches no track.
 */
#include "kvtrackparts.h"

#include <memory>

#include "abstrfactory.h"
#include "abstriodevice.h"
#include "abstrmusicobject.h"
#include "abstrparameters.h"
#include "abstriocontroller.h"
#include "bytestream.h"

Qt::PenStyle kvPenStyle(uint8_t style)
{
    // Style byte 0 and any value above 5 fall to the default, so an unknown style draws a solid
    // line.
    switch (style) {
    case 1: return Qt::DashLine;
    case 2: return Qt::DotLine;
    case 3: return Qt::DashDotLine;
    case 4: return Qt::DashDotDotLine;
    case 5: return Qt::NoPen;
    default: return Qt::SolidLine;
    }
}

QPen kvTrackPen(const QPen& base, const TDataDisplayInfo& info)
{
    // Width, cap and the other settings of `base` are kept; only the colour and the style come
    // from the record.
    QPen pen = base;
    pen.setColor(kvWindowsColor(info.Color));
    pen.setStyle(kvPenStyle(info.PenStyle));
    return pen;
}

void kvSetTrackDisplayInfo(TAbstrMusicObject* owner)
{
    if (!owner)
        return;
    TDataDisplayInfo info;
    info.Color = 0xFF0000;   // blue, red in the low byte
    info.Color2 = 0xC0C0C0;  // silver
    info.Flag = 0;
    info.PenStyle = 0;       // solid
    owner->SetDisplayInfo(info);
}

void kvWriteInstrumentPart(KVByteWriter& w, TAbstrInstrument* instrument)
{
    if (!instrument)
        return;
    // The device id comes before the record, so a reader can choose a replacement instrument
    // before any record is loaded.
    w.WriteI32(instrument->GetDeviceID());
    char* raw = nullptr;
    int size = instrument->SaveToStream(&raw);
    std::unique_ptr<char[]> record(raw);
    // A null record or a negative size still writes a size word, with 0 and no bytes, so the
    // reader finds the layout it expects.
    if (!raw || size < 0)
        size = 0;
    w.WriteI32(size);
    w.WriteBytes(record.get(), size);
}

void kvReadInstrumentPart(KVByteReader& r, TKVInstrumentPart& out)
{
    // A block that ends right after the track's own fields leaves Present false and DeviceID and
    // Record at their defaults.
    if (r.AtEnd())
        return;
    out.Present = true;
    out.DeviceID = r.ReadI32();
    out.Record = r.ReadBytes(r.ReadCount(1));
}

TAbstrInstrument* kvInstrumentForPart(const TKVInstrumentPart& part, TAbstrInstrument* current,
                                      TAbstrFactory* factory, bool onlyReplace)
{
    // Example: a stored device 3 with a current instrument of device 3 gives null, so the current
    // instrument is kept and only gets the record.
    if (!part.Present || (onlyReplace && !current) || (current && current->GetDeviceID() == part.DeviceID))
        return nullptr;
    TAbstrIOController* controller = factory ? factory->GetAudioController() : nullptr;
    return controller ? controller->CreateInstrument(part.DeviceID) : nullptr;
}

void kvApplyInstrumentPart(TAbstrParameters& parms, const TKVInstrumentPart& part, TAbstrInstrument* replacement)
{
    if (replacement)
        parms.SetInstrument(replacement);
    TAbstrInstrument* instrument = parms.GetInstrument();
    // The record goes to whatever instrument the track has after the replacement; a track with no
    // instrument drops the record.
    if (part.Present && instrument)
        instrument->LoadFromStream(reinterpret_cast<const unsigned char*>(part.Record.constData()),
                                   int(part.Record.size()));
}
