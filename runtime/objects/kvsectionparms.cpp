// The shared members of section-holding kinds: see kvsectionparms.h.
#include "kvsectionparms.h"

#include <QPainter>

#include "absmusicform.h"
#include "abstrcompenv.h"
#include "abstrfactory.h"

// The low byte is red, the next byte green and the third blue, and the top byte is dropped. For
// example, 0x0000FF gives (255,0,0) and 0xFF0000 gives (0,0,255).
QColor kvWindowsColor(int32_t value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// A flag of 0, or any value above 7, gives a solid fill.
Qt::BrushStyle kvBrushStyle(uint8_t flag)
{
    switch (flag) {
    case 1: return Qt::NoBrush;
    case 2: return Qt::HorPattern;
    case 3: return Qt::VerPattern;
    case 4: return Qt::FDiagPattern;
    case 5: return Qt::BDiagPattern;
    case 6: return Qt::CrossPattern;
    case 7: return Qt::DiagCrossPattern;
    default: return Qt::SolidPattern;
    }
}

// Events must be in time order, because the loop stops at the first event that starts at or after
// `to`. Events ending at or before `from` are skipped. The painter's brush and composition mode
// are restored afterwards.
void kvDisplaySectionsWith(TAbstrMusicForm& view, const TDataDisplayInfo& info, const QRect& row,
                           int from, int to, const QImage& picture, const TKVEventList& events,
                           const TKVSectionLabelOf& labelOf)
{
    TTimelineInfo timeline;
    view.GetTimelineInfo(timeline);
    QPainter* canvas = timeline.Canvas;
    // Without a canvas, nothing is drawn.
    if (!canvas)
        return;
    const QBrush keptBrush = canvas->brush();
    const QPainter::CompositionMode keptMode = canvas->compositionMode();
    const Qt::BrushStyle style = kvBrushStyle(info.Flag);
    // This is the picture's width in ticks. For example, a 16-pixel picture at 10 ticks per pixel
    // gives 160 ticks, so the text starts 160 ticks after the event, clamped to INT32_MAX.
    const int64_t imageTicks = int64_t(picture.width()) * timeline.TicksPerPixel;
    for (const TMEvent* e : events) {
        if (e->Time >= to)
            break;
        const TKVSectionLabel label = labelOf(e);
        canvas->setBrush(QBrush(kvWindowsColor(label.Color), style));
        // The sum is taken in 64 bits, so Time plus Duration cannot overflow before it is clamped.
        const int64_t end = int64_t(e->Time) + e->Duration;
        if (end <= from)
            continue;
        const int endTime = int(std::min<int64_t>(end, INT32_MAX));
        // The block is filled as it is; the picture is then merged with it
        // (refilling the block's colour over itself changes nothing), so it
        // shows in the block's colour. A merged fill would take the colour of
        // the row beneath.
        canvas->setCompositionMode(keptMode);
        view.DrawEventBlock(row, e, e->Time, endTime);
        canvas->setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        view.DrawEventImage(row, e, &picture, false, e->Time, endTime);
        const int textStart = int(std::min<int64_t>(e->Time + imageTicks, INT32_MAX));
        view.DrawEventText(row, label.Name ? *label.Name : QString(), textStart, endTime);
    }
    canvas->setCompositionMode(keptMode);
    canvas->setBrush(keptBrush);
}

// A null node gives an empty list. Results are filtered again by the note-track flag, which drops
// nulls and anything else CollectParameters returned.
std::vector<TAbstrParameters*> kvNoteTracksUnder(TAbstrMusicObject* node)
{
    TParametersVector found;
    if (node)
        node->CollectParameters(found, obfNoteTrack);
    std::vector<TAbstrParameters*> tracks;
    for (TAbstrParameters* parms : found)
        if (parms && (parms->GetParmTypeFlags() & obfNoteTrack))
            tracks.push_back(parms);
    return tracks;
}

// The value is kept only when a next constraint exists and answers 0. With no next constraint, or
// any nonzero answer, it is zeroed. The function itself always returns 0.
int kvApplyZeroConstraint(TAbstrCompEnvironment& env, TVariableProperties& v)
{
    int answer = 1;
    if (TAbstrAlgoParameters* next = env.GetNextConstraint(v))
        answer = next->ApplyConstraints(env, v);
    if (answer != 0)
        v.Value = 0;
    return 0;
}

// With 4-byte and 2-byte words, two flags and one section take 36 bytes: 12 bytes for the three
// words, 4 for the count, 4 for the two flags, 4 for the zero word, 4 for the second count and 8
// for the section pair.
void kvWriteTrackFlagsBlock(KVByteWriter& w, const TKVTrackFlagsBlock& b)
{
    w.WriteI32(b.LoopOn);
    w.WriteI32(b.LoopCount);
    w.WriteI32(b.Reserved);
    w.WriteI32(int32_t(b.Flags.size()));
    for (bool on : b.Flags)
        w.WriteI16(on ? 1 : 0);
    w.WriteI32(0);
    w.WriteI32(int32_t(b.Sections.size()));
    for (const auto& s : b.Sections) {
        w.WriteI32(s.first);
        w.WriteI32(s.second);
    }
}

// Loop words keep their low 16 bits, as every kind reads them: a stored -1
// (loop from tick 0) stays -1.
TKVTrackFlagsBlock kvReadTrackFlagsBlock(KVByteReader& r)
{
    TKVTrackFlagsBlock b;
    b.LoopOn = int16_t(r.ReadI32() & 0xFFFF);
    b.LoopCount = int16_t(r.ReadI32() & 0xFFFF);
    b.Reserved = r.ReadI32();
    const int32_t flags = r.ReadCount(2);
    b.Flags.reserve(size_t(flags));
    for (int32_t i = 0; i < flags; ++i)
        b.Flags.push_back(r.ReadI16() != 0);
    // This skips the zero word that the writer puts between the flags and the sections.
    r.Skip(4);
    const int32_t sections = r.ReadCount(8);
    b.Sections.reserve(size_t(sections));
    for (int32_t i = 0; i < sections; ++i) {
        // The time is read in its own statement because the evaluation order of function arguments
        // is unspecified. If both reads sat inside emplace_back, time and value could be swapped.
        const int32_t time = r.ReadI32();
        b.Sections.emplace_back(time, r.ReadI32());
    }
    return b;
}
