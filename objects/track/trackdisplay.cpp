// The two outputs that read the note track's notes without changing them:
// the notes of a time range drawn into the track's row of a view, and the
// notes written as Csound score lines.
#include "trackparms.h"

#include <QByteArray>
#include <QColor>
#include <QPainter>
#include <QPen>

#include "absmusicform.h"
#include "abstriodevice.h"
#include "abstrmusicobject.h"
#include "kvtrackparts.h"

namespace kvtrack {

namespace {

// A name goes into a comment line: a line break in it would end the comment
// and turn the rest of the name into a score statement.
QByteArray commentText(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    bytes.replace('\r', ' ');
    bytes.replace('\n', ' ');
    return bytes;
}

// A pitch that the range rules kept outside the MIDI range ("Extend Range"
// keeps it for a later transposition) stays stored but does not sound: it is
// neither drawn, which would cross into the rows around, nor written to the
// score, where csound refuses it.
bool soundingPitch(int pitch)
{
    return pitch >= 0 && pitch <= 127;
}

}  // namespace

void TTrackParms::Display(TAbstrMusicForm& view, const TDataDisplayInfo& info, QRect& row, int from,
                          int to) const
{
    TTimelineInfo timeline;
    view.GetTimelineInfo(timeline);
    QPainter* canvas = timeline.Canvas;
    if (!canvas)
        return;
    const QPen kept = canvas->pen();
    canvas->setPen(kvTrackPen(kept, info));

    const int top = row.top();
    const int bottom = row.bottom();
    auto draw = [&](const TMusicEvent* note) {
        const int32_t end = SoundingEnd(*note);
        if (end <= from || note->Time >= to || (note->Flags & nfSilent) || !soundingPitch(note->Pitch))
            return;
        const double y = bottom - double(bottom - top - 5) * note->Pitch / 128.0;
        view.DrawEventLine(row, note, note->Time, end, int(y));
    };
    {
        auto lock = LockNotes();
        for (const TMusicEvent* note : Notes) {
            if (note->Time >= to)
                break;  // outside composing runs the list is in time order
            draw(note);
        }
        // During a run new notes are appended after the sorted old ones,
        // beyond the note that stopped the forward pass.
        if (DrawAppended)
            for (auto it = Notes.rbegin(); it != Notes.rend(); ++it) {
                const TMusicEvent* note = *it;
                if (note->Time < from && SoundingEnd(*note) <= from)
                    break;
                draw(note);
            }
    }

    QPen restored = canvas->pen();
    restored.setColor(kept.color());
    restored.setStyle(kept.style());
    canvas->setPen(restored);
    if (TAbstrInstrument* instrument = GetInstrument())
        view.DrawRowTitle(row, instrument->GetName());
}

void TTrackParms::WriteCSText(int firstTable, int tableCount, int instrument, int instrumentCount,
                              FILE* score) const
{
    if (!score)
        return;
    TAbstrMusicObject* owner = GetOwner();
    TAbstrInstrument* device = GetInstrument();
    const QByteArray trackName = commentText(owner ? owner->GetName() : QString());
    const QByteArray instrumentName = commentText(device ? device->GetName() : QString());
    std::fprintf(score, "\n;\n;\n;\t trackname:  %s", trackName.constData());
    std::fprintf(score, "\n;\t instrument name:  %s", instrumentName.constData());
    std::fprintf(score, "\n;\t%6s\t%16s\t%16s\t%16s\t%16s", "INSTR", "STRT", "DUR", "VOL", "FREQ");
    std::fprintf(score, "\n;\t%6s\t%16s\t%16s\t%16s\t%16s", "-------", "------", "-----", "------", "-----");
    // The score sounds at the pitches the program plays: moved by the
    // instrument's Transpose, as every MIDI output moves them.
    const int transpose = TransposeOf(device);
    auto lock = LockNotes();
    for (const TMusicEvent* note : Notes) {
        const int pitch = note->Pitch + transpose;
        if (!soundingPitch(pitch))
            continue;
        const long double start = note->Time * (1.0L / 240);
        // The length the MIDI file and playback give the note, which end it
        // at a whole tick, so that it ends in csound where it ends there.
        const long double length = (long double)(int64_t(SoundingEnd(*note)) - note->Time) * (1.0L / 240);
        // Left-aligned fields, padded with blanks (a zero flag has no effect
        // beside a minus flag).
        std::fprintf(score, "\ni%-6d\t%-16f\t%-16f\t%-16f\t%d.%02d", instrument, double(start),
                     double(length), double(note->Volume), pitch / 12 + 3, pitch % 12);
    }
}

}  // namespace kvtrack
