// What the track kinds share beside the parameter base: the colours a track
// gives its row, the Windows pen styles they draw with, and the
// instrument part that ends a track's state block (device id, size, record).
#pragma once

#include <QByteArray>
#include <QColor>
#include <QPen>
#include <cstdint>

#include "kvexport.h"
#include "kvsectionparms.h"  // kvWindowsColor

class KVByteReader;
class KVByteWriter;
class TAbstrFactory;
class TAbstrInstrument;
class TAbstrMusicObject;
class TAbstrParameters;
struct TDataDisplayInfo;

// The Windows pen styles: solid, dash, dot, dash-dot, dash-dot-dot, clear.
KV_API Qt::PenStyle kvPenStyle(uint8_t style);

// The pen of a track's events: the row's colour and pen style on `base`.
KV_API QPen kvTrackPen(const QPen& base, const TDataDisplayInfo& info);

// A track's row colours: blue events on silver, solid pen.
KV_API void kvSetTrackDisplayInfo(TAbstrMusicObject* owner);

// The instrument part of a state block as read, before anything changes.
struct TKVInstrumentPart {
    bool Present = false;  // a block written without an instrument ends before it
    int32_t DeviceID = 0;
    QByteArray Record;
};

// Device id, record size and record; nothing for a track without instrument.
KV_API void kvWriteInstrumentPart(KVByteWriter& w, TAbstrInstrument* instrument);
// Reads the part when the block goes on; a block that ends here has none.
KV_API void kvReadInstrumentPart(KVByteReader& r, TKVInstrumentPart& out);
// The instrument of the stored device that the input/output controller makes
// in place of `current` (none, or of another device; with `onlyReplace` a
// track without an instrument gets none). Null keeps the current one: no
// part, the same device, no controller, or one that makes none.
KV_API TAbstrInstrument* kvInstrumentForPart(const TKVInstrumentPart& part, TAbstrInstrument* current,
                                             TAbstrFactory* factory, bool onlyReplace = false);
// Installs the replacement (when there is one) and hands the stored record
// to the instrument the track then has.
KV_API void kvApplyInstrumentPart(TAbstrParameters& parms, const TKVInstrumentPart& part,
                                  TAbstrInstrument* replacement);
