// A composition database that serves chords and scales from tables of
// intervals and counts the pitch queries.
#pragma once

#include <map>

#include "fakedbconnect.h"

class FakeChordScaleDB : public FakeDBConnect {
public:
    std::map<int, TPitchList> Chords;  // id -> intervals as stored (may be damaged)
    std::map<int, TPitchList> Scales;
    int ChordQueries = 0;
    int ScaleQueries = 0;

    void GetChordPitches(int chordID, int16_t root, TPitchList& pitches) override
    {
        ++ChordQueries;
        fill(Chords, chordID, root, pitches);
    }
    void GetScalePitches(int scaleID, int16_t root, TPitchList& pitches) override
    {
        ++ScaleQueries;
        fill(Scales, scaleID, root, pitches);
    }

private:
    // As the real connection: an unknown id leaves the caller's list alone.
    static void fill(const std::map<int, TPitchList>& table, int id, int16_t root, TPitchList& pitches)
    {
        auto it = table.find(id);
        if (it == table.end())
            return;
        pitches.clear();
        for (int16_t interval : it->second)
            pitches.push_back(int16_t(root + interval));
    }
};
