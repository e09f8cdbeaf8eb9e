// A settings store for the tests of the MIDI layer: the database's
// settings kept in a map, nothing else of the database.
#pragma once

#include <QMap>
#include <QString>

#include "abstrdbconnect.h"

// Only GetSetting and SetSetting do anything. Every editor, picker, loader and saver returns 0 or
// does nothing.
class FakeSettings : public TAbstrDBConnect {
public:
    // Public so a test can preset keys before the code under test reads them.
    QMap<QString, QString> Values;
    void GetSetting(const QString& key, QString& value) override
    {
        // A missing key leaves value as the caller passed it, so the caller's default survives.
        // For example, with Values empty, a value of "0" stays "0". A stored empty string does
        // overwrite it.
        if (Values.contains(key))
            value = Values.value(key);
    }
    // Inserts or overwrites, so the last write for a key wins and a later GetSetting returns it.
    void SetSetting(const QString& key, const QString& value) override { Values[key] = value; }
    int EditChords(TAbstrFactory*) override { return 0; }
    int EditScales(TAbstrFactory*) override { return 0; }
    int EditGroups(TAbstrFactory*) override { return 0; }
    int EditCadences(TAbstrFactory*) override { return 0; }
    int EditThemes(TAbstrFactory*, int) override { return 0; }
    void FillScaleList(QListWidget*) override {}
    void FillChordList(QListWidget*) override {}
    void OpenAlgoData(QSqlTableModel*&, const QString&) override {}
    int PickGroup(int, int**) override { return 0; }
    int PickCadence(int**) override { return 0; }
    int PickCadenceEntry(TCadence*) override { return 0; }
    int MakeTheme(TAbstrFactory*, TAbstrMusicObject*, int, int) override { return 0; }
    // Leaves the TPitchList unchanged. GetChordPitches does the same.
    void GetScalePitches(int, int16_t, TPitchList&) override {}
    int PickScale(TAbstrFactory*, QString&, TPitchList&) override { return 0; }
    void GetChordPitches(int, int16_t, TPitchList&) override {}
    int PickChord(TAbstrFactory*, QString&, TPitchList&) override { return 0; }
    // Returns 0 without touching the chord list.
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
};

