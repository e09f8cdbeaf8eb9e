// A composition database that serves chords and scales from tables of
// intervals and counts the pitch queries; everything else answers nothing.
#pragma once

#include <map>

#include "abstrdbconnect.h"

class FakeChordScaleDB : public TAbstrDBConnect {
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

    void GetSetting(const QString&, QString&) override {}
    void SetSetting(const QString&, const QString&) override {}
    int EditChords(TAbstrFactory*) override { return 0; }
    int EditScales(TAbstrFactory*) override { return 0; }
    int EditGroups(TAbstrFactory*) override { return 0; }
    int EditCadences(TAbstrFactory*) override { return 0; }
    int EditThemes(TAbstrFactory*, int) override { return 0; }
    void FillScaleList(QListWidget*) override {}
    void FillChordList(QListWidget*) override {}
    void OpenAlgoData(QSqlTableModel*& source, const QString&) override { source = nullptr; }
    int PickGroup(int, int**) override { return 0; }
    int PickCadence(int**) override { return 0; }
    int PickCadenceEntry(TCadence*) override { return 0; }
    int MakeTheme(TAbstrFactory*, TAbstrMusicObject*, int, int) override { return 0; }
    int PickScale(TAbstrFactory*, QString&, TPitchList&) override { return 0; }
    int PickChord(TAbstrFactory*, QString&, TPitchList&) override { return 0; }
    int SaveProgression(TAbstrFactory*, TAbstrParameters*, TChordEventList*, const QString&) override
    {
        return 0;
    }
    int LoadProgression(TAbstrFactory*, QString&, TChordEventList*) override { return 0; }
    int SavePattern(int, QString&, int, QByteArray*) override { return 0; }
    int LoadPattern(int, QString&, QByteArray*) override { return 0; }
    int SavePreset(QString&, int, int, QByteArray*) override { return 0; }
    int LoadPreset(QString&, int, QByteArray*) override { return 0; }
    int PickTheme(QByteArray*) override { return 0; }
    int LoadTheme(QByteArray*) override { return 0; }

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
