// The composition database interface: settings by key, repository editors
// and pickers, scale, chord, cadence, progression, pattern and preset data.
// Never deleted through the interface.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

#include "cadence.h"
#include "kvexport.h"

// Declares the composition database interface. It covers string settings by key, dialogs that edit
// or pick chords, scales, groups, cadences and themes, and list widgets filled with scales or
// chords. It also covers table models on the algorithm database, pitch lists for a chord or scale
// id built on a root, and saving and loading of chord progressions, patterns, presets and themes.
// Patterns, presets and themes travel as QByteArray streams.
class QListWidget;
class QSqlTableModel;
class TAbstrFactory;
class TAbstrMusicObject;
class TAbstrParameters;
struct TCEChordEvent;

using TPitchList = std::vector<int16_t>;
using TChordEventList = std::vector<TCEChordEvent*>;

class KV_API TAbstrDBConnect {
public:
    virtual void GetSetting(const QString& key, QString& value) = 0;
    virtual void SetSetting(const QString& key, const QString& value) = 0;
    virtual int EditChords(TAbstrFactory* factory) = 0;
    virtual int EditScales(TAbstrFactory* factory) = 0;
    virtual int EditGroups(TAbstrFactory* factory) = 0;
    virtual int EditCadences(TAbstrFactory* factory) = 0;
    virtual int EditThemes(TAbstrFactory* factory, int unused) = 0;
    virtual void FillScaleList(QListWidget* list) = 0;
    virtual void FillChordList(QListWidget* list) = 0;
    // A new table model on a table of the algorithm database, owned by the caller.
    virtual void OpenAlgoData(QSqlTableModel*& source, const QString& tableName) = 0;
    virtual int PickGroup(int length, int** result) = 0;
    virtual int PickCadence(int** result) = 0;
    virtual int PickCadenceEntry(TCadence* entry) = 0;
    virtual int MakeTheme(TAbstrFactory* factory, TAbstrMusicObject* root, int start, int end) = 0;
    // Fills pitches from a scale id and a root; GetChordPitches does the same from a chord id.
    virtual void GetScalePitches(int scaleID, int16_t root, TPitchList& pitches) = 0;
    virtual int PickScale(TAbstrFactory* factory, QString& name, TPitchList& intervals) = 0;
    virtual void GetChordPitches(int chordID, int16_t root, TPitchList& pitches) = 0;
    virtual int PickChord(TAbstrFactory* factory, QString& name, TPitchList& intervals) = 0;
    virtual int SaveProgression(TAbstrFactory* factory, TAbstrParameters* parameters,
                                TChordEventList* chords, const QString& name) = 0;
    virtual int LoadProgression(TAbstrFactory* factory, QString& name, TChordEventList* chords) = 0;
    // The argument order differs from SavePreset: here typeID comes before name, while SavePreset
    // takes name first. Calls to the two cannot be swapped without reordering.
    virtual int SavePattern(int typeID, QString& name, int id, QByteArray* stream) = 0;
    virtual int LoadPattern(int typeID, QString& name, QByteArray* stream) = 0;
    virtual int SavePreset(QString& name, int typeID, int id, QByteArray* stream) = 0;
    virtual int LoadPreset(QString& name, int typeID, QByteArray* stream) = 0;
    virtual int PickTheme(QByteArray* stream) = 0;
    virtual int LoadTheme(QByteArray* stream) = 0;

protected:
    // Protected and not virtual, so the connection cannot be deleted through this interface, only
    // through its own type.
    ~TAbstrDBConnect() = default;
};
