// A database connection whose chord, scale and cadence pickers answer fixed
// choices and count their calls, for the progression editors' tests.
#pragma once

#include <QString>

#include "cadence.h"
#include "fakedbconnect.h"

class PickingDB : public FakeDBConnect {
public:
    QString ChordName = QStringLiteral("Minor");
    TPitchList ChordIntervals{0, 3, 0x107};  // only the low 8 bits are kept
    int Picks = 0;

    int PickChord(TAbstrFactory*, QString& name, TPitchList& intervals) override
    {
        ++Picks;
        name = ChordName;
        intervals = ChordIntervals;
        return 1;
    }
    int PickScale(TAbstrFactory* factory, QString& name, TPitchList& intervals) override
    {
        return PickChord(factory, name, intervals);
    }
    int PickCadenceEntry(TCadence* entry) override
    {
        ++Picks;
        delete[] entry->Durations;
        delete[] entry->Masks;
        entry->Count = 2;
        entry->Durations = new uint8_t[2]{1, 1};
        entry->Masks = new int32_t[2]{0x91, 0x4880};
        entry->Name = QStringLiteral("Perfect");
        entry->ID = 4;
        return 1;
    }
};
