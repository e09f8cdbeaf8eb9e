// The composition database's one connection object: settings by key, the
// stored scales and chords, and the entry points of the repositories, over
// three SQLite files in the user's data folder. Every thread that asks gets
// a connection of its own, so the compose worker's pitch queries and the
// user interface's settings run side by side.
#pragma once

#include <QMutex>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

#include "abstrdbconnect.h"
#include "dbschema.h"

class TDBConnect final : public TAbstrDBConnect {
public:
    TDBConnect();
    ~TDBConnect();
    TDBConnect(const TDBConnect&) = delete;
    TDBConnect& operator=(const TDBConnect&) = delete;

    void GetSetting(const QString& key, QString& value) override;
    void SetSetting(const QString& key, const QString& value) override;
    int EditChords(TAbstrFactory* factory) override;
    int EditScales(TAbstrFactory* factory) override;
    int EditGroups(TAbstrFactory* factory) override;
    int EditCadences(TAbstrFactory* factory) override;
    int EditThemes(TAbstrFactory* factory, int unused) override;
    void FillScaleList(QListWidget* list) override;
    void FillChordList(QListWidget* list) override;
    // Only the tables of the algorithm database that the system uses; any
    // other name, or a file that cannot be opened, leaves source null. The
    // model works on the calling thread's connection and is not selected.
    void OpenAlgoData(QSqlTableModel*& source, const QString& tableName) override;
    int PickGroup(int length, int** result) override;
    int PickCadence(int** result) override;
    int PickCadenceEntry(TCadence* entry) override;
    int MakeTheme(TAbstrFactory* factory, TAbstrMusicObject* root, int start, int end) override;
    void GetScalePitches(int scaleID, int16_t root, TPitchList& pitches) override;
    int PickScale(TAbstrFactory* factory, QString& name, TPitchList& intervals) override;
    void GetChordPitches(int chordID, int16_t root, TPitchList& pitches) override;
    int PickChord(TAbstrFactory* factory, QString& name, TPitchList& intervals) override;
    int SaveProgression(TAbstrFactory* factory, TAbstrParameters* parameters, TChordEventList* chords,
                        const QString& name) override;
    int LoadProgression(TAbstrFactory* factory, QString& name, TChordEventList* chords) override;
    int SavePattern(int typeID, QString& name, int id, QByteArray* stream) override;
    int LoadPattern(int typeID, QString& name, QByteArray* stream) override;
    int SavePreset(QString& name, int typeID, int id, QByteArray* stream) override;
    int LoadPreset(QString& name, int typeID, QByteArray* stream) override;
    int PickTheme(QByteArray* stream) override;
    int LoadTheme(QByteArray* stream) override;

    // The folder of the three files: the user's data folder unless one is set
    // here; an empty text returns to it. Connections opened before reopen.
    void SetDataFolder(const QString& folder);
    QString DataFolder() const;
    QString FilePath(TDataFile file) const;

    // What the repository windows put where a connection string went: the
    // calling thread's open connection to a file, made ready first (created
    // with its stock, or checked). Invalid, with the reason, when it cannot
    // be had; the reason is not shown here, unless the file's preparation
    // has just said it (then `said` is set).
    QSqlDatabase Connection(TDataFile file, QString* error = nullptr, bool* said = nullptr);

    // Shows a database error through the message sink, once per text until
    // the folder changes, so a loop of failing queries shows it once.
    void ReportError(const QString& text);

    // The text cipher on the process-wide state; the big-number errors
    // (EBigNumberError) reach the caller.
    void SetCipherKey(const QString& key);
    void EncipherText(QString& text);
    void DecipherText(QString& text);

private:
    QSqlDatabase open(TDataFile file, bool reportErrors);
    bool makeReady(TDataFile file, QString& error, bool* said = nullptr);
    void forget(TDataFile file);
    void readPitches(bool scale, int id, int16_t root, TPitchList& pitches);
    void fillList(bool scales, QListWidget* list);

    mutable QMutex Lock;  // guards the fields below
    QString Folder;
    bool Ready[DataFileCount] = {};
    QString Failure[DataFileCount];  // why a file could not be made ready
    QSet<QString> Reported;

    QMutex PrepareLock;  // one thread at a time checks or creates a file
    QMutex CipherLock;
};
