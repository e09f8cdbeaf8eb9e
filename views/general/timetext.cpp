// Times as the texts the user reads and types: measure:beat:tick.
#include "childparts.h"

void TChildForm::TimeToText(int time, QString& text)
{
    int measure = 0, rest = time;
    // A zero or negative ticks-per-measure skips the division, so measure stays 0 and the whole
    // time goes on to the beat step.
    if (FTicksPerMeasure > 0) {
        measure = time / FTicksPerMeasure;
        rest = time % FTicksPerMeasure;
    }
    int beat = 0, tick = rest;
    if (FTicksPerBeat > 0) {
        beat = rest / FTicksPerBeat;
        tick = rest % FTicksPerBeat;
    }
    // Measure and beat are shown from 1 and tick from 0, in fixed columns 0-4, 6-7 and 9-11 that
    // TextToTime reads back. With 1920 ticks per measure and 480 per beat, time 2000 gives "
    // 2:01:080".
    text = QString::asprintf("%5u:%2.2u:%3.3u", unsigned(measure + 1), unsigned(beat + 1),
                             unsigned(tick));
}

int TChildForm::TextToTime(QString& text)
{
    QString t = text;
    // The spaces that "%5u" pads with become zeros, so toInt can read the measure field.
    t.replace(QLatin1Char(' '), QLatin1Char('0'));
    bool okMeasure = false, okBeat = false, okTick = false;
    int64_t measure = t.mid(0, 5).toInt(&okMeasure);
    int64_t beat = t.mid(6, 2).toInt(&okBeat);
    int64_t tick = t.mid(9, 3).toInt(&okTick);
    if (!okMeasure || !okBeat || !okTick) {
        measure = 1;
        beat = 1;
        tick = 0;
    }
    measure = std::max<int64_t>(measure, 1);
    beat = std::max<int64_t>(1, std::min<int64_t>(beat, std::max(1, FBeatsPerMeasure)));
    tick = std::max<int64_t>(0, std::min<int64_t>(tick, std::max(0, FTicksPerBeat)));
    const int time = clampToInt((measure - 1) * FTicksPerMeasure + (beat - 1) * FTicksPerBeat + tick);
    // Writes the clamped time back into the caller's text in the same fixed form.
    TimeToText(time, text);
    return time;
}
