// A database connection for tests: the settings kept in a map, everything
// else answers nothing. Tests that need more of the database override it.
#pragma once

#include <QMap>
#include <QString>

#include "abstrdbconnect.h"

class FakeDBConnect : public TAbstrDBConnect {
public:
    // Starts empty; a test fills it before the code under test reads, or inspects it afterwards.
    QMap<QString, QString> Settings;

    void GetSetting(const QString& key, QString& value) override
    {
        // A key missing from Settings leaves value as the caller passed it, so the caller's
        // default stands.
        if (Settings.contains(key))
            value = Settings.value(key);
    }
    // A later call with the same key overwrites the earlier value.
    void SetSetting(const QString& key, const QString& value) override { Settings[key] = value; }
    // Every edit, pick, save and load call answers 0 and touches none of its arguments.
    int EditChords(TAbstrFactory*) override { return 0; }
    int EditScales(TAbstrFactory*) override { return 0; }
    int EditGroups(TAbstrFactory*) override { return 0; }
    int EditCadences(TAbstrFactory*) override { return 0; }
    int EditThemes(TAbstrFactory*, int) override { return 0; }
    void FillScaleList(QListWidget*) override {}
    void FillChordList(QListWidget*) override {}
    // Sets the caller's pointer to null, so the caller gets no table model.
    void OpenAlgoData(QSqlTableModel*& source, const QString&) override { source = nullptr; }
    int PickGroup(int, int**) override { return 0; }
    int PickCadence(int**) override { return 0; }
    int PickCadenceEntry(TCadence*) override { return 0; }
    int MakeTheme(TAbstrFactory*, TAbstrMusicObject*, int, int) override { return 0; }
    void GetScalePitches(int, int16_t, TPitchList&) override {}
    int PickScale(TAbstrFactory*, QString&, TPitchList&) override { return 0; }
    void GetChordPitches(int, int16_t, TPitchList&) override {}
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
};
