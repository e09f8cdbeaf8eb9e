// csound's tempo statement as csound reads it, for tests that compare a
// written score with another file in seconds: "t 0 T0 b1 T1 b2 T2 ..." gives
// pairs of beat and tempo; two pairs at one beat are a step, after the last
// pair its tempo holds, and between two pairs csound moves the length of a
// beat (60 / tempo) linearly with the beat (4 beats from 60 to 120 a minute
// last 3 seconds, as csound plays them).
#pragma once

#include <QByteArray>
#include <QList>
#include <algorithm>
#include <vector>

struct CsoundTempoPair {
    double Beat, Tempo;
};

// The pairs of the score's tempo statement; {0, 60} (csound's tempo without
// one) when it has none; empty when the statement is damaged (its first
// number not 0, or a beat without its tempo).
inline std::vector<CsoundTempoPair> CsoundTempoPairs(const QByteArray& score)
{
    for (const QByteArray& raw : score.split('\n')) {
        const QByteArray line = raw.simplified();
        if (!line.startsWith('t'))
            continue;
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 3 || fields.size() % 2 != 1 || fields[1].toDouble() != 0)
            return {};
        std::vector<CsoundTempoPair> pairs;
        for (int i = 1; i + 1 < fields.size(); i += 2)
            pairs.push_back({fields[i].toDouble(), fields[i + 1].toDouble()});
        return pairs;
    }
    return {{0, 60}};
}

// The second at which csound plays a beat of the score.
inline double CsoundSecondsAtBeat(const std::vector<CsoundTempoPair>& pairs, double beat)
{
    double seconds = 0;
    for (size_t i = 0; i < pairs.size(); ++i) {
        const CsoundTempoPair& from = pairs[i];
        if (beat <= from.Beat)
            break;
        const double length = 60.0 / from.Tempo;
        if (i + 1 == pairs.size()) {
            seconds += (beat - from.Beat) * length;
            break;
        }
        const CsoundTempoPair& to = pairs[i + 1];
        if (to.Beat <= from.Beat)
            continue;
        const double end = std::min(beat, to.Beat);
        const double lengthAtEnd = length + (60.0 / to.Tempo - length) * (end - from.Beat) / (to.Beat - from.Beat);
        seconds += (end - from.Beat) * (length + lengthAtEnd) / 2;
    }
    return seconds;
}
