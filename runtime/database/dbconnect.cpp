#include "dbconnect.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>
#include <QVariant>
#include <algorithm>
#include <atomic>

#include "adocadences.h"
#include "adochords.h"
#include "adogroups.h"
#include "adopatterns.h"
#include "adopresets.h"
#include "adoprogressions.h"
#include "adoscales.h"
#include "adothemes.h"
#include "chordevent.h"
#include "cypher.h"
#include "intervalblob.h"
#include "kvlockfile.h"
#include "kvmessages.h"
#include "regularfile.h"
#include "theme.h"

namespace {

// The texts the user sees, in one place.

QString cannotUseText(const QString& file, const QString& reason)
{
    return QStringLiteral("The database \"%1\" cannot be used: %2").arg(file, reason);
}

QString movedAsideText(const QString& file, const QString& problem, const QString& aside)
{
    return QStringLiteral("The database \"%1\" was damaged (%2). It was moved aside to \"%3\" and a new one "
                          "was made.")
        .arg(file, problem, aside);
}

QString damagedRecordText(bool scale, int id)
{
    return QStringLiteral("The %1 %2 of the database \"%3\" holds damaged data.")
        .arg(scale ? QStringLiteral("scale") : QStringLiteral("chord"))
        .arg(id)
        .arg(DataFileName(dfCmpData));
}

const char* const ConnectOptions = "QSQLITE_BUSY_TIMEOUT=5000";
// A worker (the compose thread) waits out a burst of the user interface's
// writes: SQLite's lock polling can miss every short gap between commits on
// a loaded machine, and a failed read would lose the step's chord or scale.
// The user interface keeps the short wait, so it never freezes for long.
const char* const WorkerConnectOptions = "QSQLITE_BUSY_TIMEOUT=30000";

QString connectOptions()
{
    const bool worker = QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread();
    return QString::fromLatin1(worker ? WorkerConnectOptions : ConnectOptions);
}

std::atomic<unsigned> connectionSerial{0};
// Bumped whenever a folder changes or a file is made anew, so that every
// thread drops the connections it holds and opens them again.
std::atomic<int> connectionGeneration{0};

QString newConnectionName()
{
    // The counter's address keeps the names of two loaded copies apart.
    return QStringLiteral("KVCmpDataDB-%1-%2")
        .arg(quintptr(&connectionSerial), 0, 16)
        .arg(connectionSerial.fetch_add(1));
}

void dropConnection(const QString& name)
{
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// A connection that lives for one check or one creation on this thread.
class TScopedConnection {
public:
    explicit TScopedConnection(const QString& path) : Name(newConnectionName())
    {
        Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Name);
        Db.setDatabaseName(path);
        Db.setConnectOptions(connectOptions());
    }
    ~TScopedConnection()
    {
        Db.close();
        Db = QSqlDatabase();
        QSqlDatabase::removeDatabase(Name);
    }
    QSqlDatabase& Database() { return Db; }

private:
    QString Name;
    QSqlDatabase Db;
};

// This thread's connections to the three files; closed when the thread ends.
struct TThreadConnections {
    const void* Owner = nullptr;
    int Generation = -1;
    QString Names[DataFileCount];

    ~TThreadConnections() { CloseAll(); }
    void CloseAll()
    {
        for (QString& name : Names) {
            if (!name.isEmpty())
                dropConnection(name);
            name.clear();
        }
    }
};

thread_local TThreadConnections threadConnections;

// A file this process did not make must not run anything of its own in our
// statements: views and triggers may then only use harmless functions.
void hardenConnection(QSqlDatabase& db)
{
    QSqlQuery q(db);
    q.exec(QStringLiteral("PRAGMA trusted_schema = OFF"));
}

enum class TFileState { Good, Empty, Older, Newer, Damaged, Unusable };

TFileState inspect(const QString& path, TDataFile file, int& version, QString& problem)
{
    QFile f;
    if (kvOpenRegularFile(f, path, problem) != KVFileRefusal::None)
        return TFileState::Unusable;
    const QByteArray header = f.read(16);
    f.close();
    if (header != QByteArray("SQLite format 3\0", 16)) {
        problem = QStringLiteral("it is not an SQLite database");
        return TFileState::Damaged;
    }

    TScopedConnection c(path);
    QSqlDatabase& db = c.Database();
    if (!db.open()) {
        problem = db.lastError().text();
        return TFileState::Damaged;
    }
    hardenConnection(db);
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next()) {
        problem = q.lastError().text();
        return TFileState::Damaged;
    }
    if (q.value(0).toString() != QLatin1String("ok")) {
        problem = q.value(0).toString().left(200);
        return TFileState::Damaged;
    }
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
        problem = q.lastError().text();
        return TFileState::Damaged;
    }
    version = q.value(0).toInt();
    if (version > SchemaVersion)
        return TFileState::Newer;
    if (version <= 0) {
        if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !q.next()) {
            problem = q.lastError().text();
            return TFileState::Damaged;
        }
        if (q.value(0).toLongLong() == 0)
            return TFileState::Empty;
        problem = QStringLiteral("it is not a database of this program");
        return TFileState::Damaged;
    }
    q.finish();
    if (version < SchemaVersion)
        return TFileState::Older;
    return CheckSchema(db, file, problem) ? TFileState::Good : TFileState::Damaged;
}

// How long a start waits for another process that checks or makes a file.
const int PrepareLockWaitMs = 60000;

// The names a file is built under: "<name>.new-<process>-<count>", one of
// its own for every build, so two processes never build into one file.
QString buildingName(const QString& path)
{
    static std::atomic<unsigned> builds{0};
    return path + QStringLiteral(".new-%1-%2").arg(QCoreApplication::applicationPid()).arg(builds.fetch_add(1));
}

// Builds that a process left when it ended half-way (and the one shared
// name of earlier releases), with their journals. Only called while the
// file's lock is held, so no build is going on.
void removeLeftBuilds(const QString& path)
{
    const QFileInfo info(path);
    QDir folder = info.dir();
    const QStringList left =
        folder.entryList({info.fileName() + QStringLiteral(".new*")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : left)
        folder.remove(name);
}

// Builds the file beside its final name and renames it into place, so a
// failure half-way never leaves a file that looks usable.
bool createFile(const QString& path, TDataFile file, QString& error)
{
    const QString building = buildingName(path);
    bool ok;
    {
        TScopedConnection c(building);
        QSqlDatabase& db = c.Database();
        ok = db.open();
        if (!ok)
            error = db.lastError().text();
        ok = ok && CreateSchema(db, file, error);
    }
    // The file is checked and made under a lock, so no other process has
    // put one in place meanwhile: rename never replaces another's file.
    if (ok && !QFile::rename(building, path)) {
        error = QStringLiteral("it cannot be put in place");
        ok = false;
    }
    if (!ok)
        QFile::remove(building);
    return ok;
}

bool upgradeFile(const QString& path, TDataFile file, int version, QString& error)
{
    TScopedConnection c(path);
    QSqlDatabase& db = c.Database();
    if (!db.open()) {
        error = db.lastError().text();
        return false;
    }
    hardenConnection(db);
    return UpgradeSchema(db, file, version, error) && CheckSchema(db, file, error);
}

// The first free name of "<name>.damaged", "<name>.damaged2", ...
bool moveAside(const QString& path, QString& aside)
{
    for (int n = 1; n <= 100; ++n) {
        aside = path + QStringLiteral(".damaged") + (n > 1 ? QString::number(n) : QString());
        if (QFileInfo::exists(aside))
            continue;
        return QFile::rename(path, aside);
    }
    return false;
}

}  // namespace

TDBConnect::TDBConnect() = default;

TDBConnect::~TDBConnect()
{
    // Connections of this object that threads still hold are dropped by
    // their next use of any connection object, or when they end.
    connectionGeneration.fetch_add(1);
}

void TDBConnect::SetDataFolder(const QString& folder)
{
    QMutexLocker prepare(&PrepareLock);
    QMutexLocker lock(&Lock);
    Folder = folder;
    for (int f = 0; f < DataFileCount; ++f) {
        Ready[f] = false;
        Failure[f].clear();
    }
    Reported.clear();
    connectionGeneration.fetch_add(1);
}

QString TDBConnect::DataFolder() const
{
    QMutexLocker lock(&Lock);
    if (!Folder.isEmpty())
        return Folder;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString TDBConnect::FilePath(TDataFile file) const
{
    const QString folder = DataFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(DataFileName(file));
}

void TDBConnect::ReportError(const QString& text)
{
    {
        QMutexLocker lock(&Lock);
        if (Reported.contains(text))
            return;
        Reported.insert(text);
    }
    kvShowMessage(text);
}

bool TDBConnect::makeReady(TDataFile file, QString& error, bool* said)
{
    {
        QMutexLocker lock(&Lock);
        if (Ready[file])
            return true;
        if (!Failure[file].isEmpty()) {
            error = Failure[file];
            return false;
        }
    }
    QMutexLocker prepare(&PrepareLock);
    {
        QMutexLocker lock(&Lock);
        if (Ready[file])
            return true;
        if (!Failure[file].isEmpty()) {
            error = Failure[file];
            return false;
        }
    }

    const QString name = DataFileName(file);
    const QString folder = DataFolder();
    const QString path = FilePath(file);
    // Two first starts at once must not both make the file: the maker holds
    // this lock, beside the file, while it checks, repairs or makes it.
    const QString lockPath = path + QStringLiteral(".lock");
    KVLockFile fileLock(lockPath);
    QString reason;
    KVLockFile::TState lockState = KVLockFile::TState::Held;
    QString notice;
    // Something else in the file's place is said when it is found, whoever
    // asked: a start that reads the settings would otherwise go on without
    // them and say so only when it writes them back at the end.
    bool reportNow = false;
    bool ok = false;
    if (folder.isEmpty()) {
        reason = QStringLiteral("no data folder is known");
    } else if (!QDir().mkpath(folder)) {
        reason = QStringLiteral("its folder \"%1\" cannot be made").arg(folder);
    } else if ((lockState = fileLock.TryLock(PrepareLockWaitMs)) == KVLockFile::TState::Unusable) {
        // Something that cannot be a lock at its name (a named pipe, a
        // folder, a link) is never opened: it is said at once, naming it,
        // and the program goes on without this file.
        reason = QStringLiteral("its lock file \"%1\" is %2").arg(lockPath, fileLock.Problem());
        reportNow = true;
    } else if (lockState == KVLockFile::TState::Held) {
        reason = QStringLiteral("another program has held its lock file \"%1\" for long").arg(lockPath);
        if (fileLock.HolderPid() > 0)
            reason += QStringLiteral(" (process %1)").arg(fileLock.HolderPid());
    } else {
        // Whoever took the lock first has made the file; the others find it
        // here and check it as any existing one.
        removeLeftBuilds(path);
        const QFileInfo info(path);
        bool create = !info.exists() && !info.isSymLink();
        if (info.exists() && !info.isFile()) {
            reason = QStringLiteral("\"%1\" is not a file").arg(path);
            reportNow = true;
        } else if (!info.exists() && info.isSymLink()) {
            // A new file would take the place of the user's link.
            reason = QStringLiteral("\"%1\" is a link that leads to no file").arg(path);
            reportNow = true;
        } else if (info.exists() && info.size() == 0) {
            // An empty file holds nothing to keep: a start that stopped early.
            create = QFile::remove(path);
            if (!create)
                reason = QStringLiteral("the empty file \"%1\" cannot be replaced").arg(path);
        } else if (info.exists()) {
            int version = 0;
            QString problem;
            switch (inspect(path, file, version, problem)) {
            case TFileState::Good:
                ok = true;
                break;
            case TFileState::Empty:
                create = QFile::remove(path);
                if (!create)
                    reason = QStringLiteral("the empty file \"%1\" cannot be replaced").arg(path);
                break;
            case TFileState::Older:
                ok = upgradeFile(path, file, version, problem);
                if (!ok)
                    reason = QStringLiteral("it cannot be upgraded (%1)").arg(problem);
                break;
            case TFileState::Newer:
                reason = QStringLiteral("it was written by a later release; it is left as it is");
                break;
            case TFileState::Unusable:
                reason = problem;
                break;
            case TFileState::Damaged: {
                QString aside;
                create = moveAside(path, aside);
                if (create)
                    notice = movedAsideText(path, problem, aside);
                else
                    reason = QStringLiteral("it is damaged (%1) and cannot be moved aside; it is left as it is")
                                 .arg(problem);
                break;
            }
            }
        }
        if (create) {
            ok = createFile(path, file, reason);
            if (ok)
                connectionGeneration.fetch_add(1);
        }
    }
    if (!ok && reason.isEmpty())
        reason = QStringLiteral("unknown error");
    {
        QMutexLocker lock(&Lock);
        Ready[file] = ok;
        Failure[file] = ok ? QString() : cannotUseText(name, reason);
        error = Failure[file];
    }
    fileLock.Unlock();
    prepare.unlock();
    // A repaired file only informs: the work goes on with the new one.
    if (!notice.isEmpty())
        kvShowNotice(notice);
    if (reportNow) {
        ReportError(error);
        if (said)
            *said = true;
    }
    return ok;
}

void TDBConnect::forget(TDataFile file)
{
    QMutexLocker lock(&Lock);
    Ready[file] = false;
}

QSqlDatabase TDBConnect::Connection(TDataFile file, QString* error, bool* said)
{
    QString reason;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!makeReady(file, reason, said))
            break;
        TThreadConnections& mine = threadConnections;
        const int generation = connectionGeneration.load();
        if (mine.Owner != this || mine.Generation != generation) {
            mine.CloseAll();
            mine.Owner = this;
            mine.Generation = generation;
        }
        if (!mine.Names[file].isEmpty())
            return QSqlDatabase::database(mine.Names[file], false);

        const QString path = FilePath(file);
        // SQLite would make an empty file in place of a missing one; make a
        // proper one instead.
        if (!QFileInfo::exists(path)) {
            forget(file);
            reason = cannotUseText(DataFileName(file), QStringLiteral("it has gone"));
            continue;
        }
        const QString name = newConnectionName();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            db.setConnectOptions(connectOptions());
            if (db.open()) {
                hardenConnection(db);
                mine.Names[file] = name;
                return db;
            }
            reason = cannotUseText(DataFileName(file), db.lastError().text());
        }
        QSqlDatabase::removeDatabase(name);
        break;
    }
    if (error)
        *error = reason;
    return QSqlDatabase();
}

QSqlDatabase TDBConnect::open(TDataFile file, bool reportErrors)
{
    QString error;
    QSqlDatabase db = Connection(file, &error);
    if (!db.isOpen() && reportErrors)
        ReportError(error);
    return db;
}

void TDBConnect::GetSetting(const QString& key, QString& value)
{
    // Never an error: a missing or unusable file leaves the caller's default.
    QSqlDatabase db = open(dfCmpData, false);
    if (!db.isOpen())
        return;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT \"value\" FROM tblGLOBALS WHERE \"key\" = ?"));
    q.addBindValue(key);
    if (q.exec() && q.next()) {
        const QVariant v = q.value(0);
        if (!v.isNull())
            value = v.toString();
    }
}

void TDBConnect::SetSetting(const QString& key, const QString& value)
{
    QSqlDatabase db = open(dfCmpData, true);
    if (!db.isOpen())
        return;
    const QString stored = value.isNull() ? QStringLiteral("") : value;
    QSqlQuery q(db);
    // Immediate, so that two threads setting one new key cannot both insert.
    bool ok = q.exec(QStringLiteral("BEGIN IMMEDIATE"));
    if (ok) {
        q.prepare(QStringLiteral("UPDATE tblGLOBALS SET \"value\" = ? WHERE \"key\" = ?"));
        q.addBindValue(stored);
        q.addBindValue(key);
        ok = q.exec();
        if (ok && q.numRowsAffected() == 0) {
            q.prepare(QStringLiteral("INSERT INTO tblGLOBALS (\"key\", \"value\") VALUES (?, ?)"));
            q.addBindValue(key);
            q.addBindValue(stored);
            ok = q.exec();
        }
        ok = ok && q.exec(QStringLiteral("COMMIT"));
    }
    if (!ok) {
        const QString error = q.lastError().text();
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        ReportError(cannotUseText(DataFileName(dfCmpData), error));
    }
}

// Each operation builds its window, runs it modally and frees it.
int TDBConnect::EditChords(TAbstrFactory* factory)
{
    TADOChordsForm form(nullptr, factory);
    return form.Execute();
}

int TDBConnect::EditScales(TAbstrFactory* factory)
{
    TADOScalesForm form(nullptr, factory);
    form.Execute();
    return 0;
}

int TDBConnect::EditGroups(TAbstrFactory*)
{
    TADOGroups form(nullptr);
    return form.Execute();
}

int TDBConnect::EditCadences(TAbstrFactory*)
{
    TADOCadencesForm form(nullptr);
    return form.Execute();
}

int TDBConnect::EditThemes(TAbstrFactory*, int)
{
    TADOThemeForm form(nullptr);
    return form.Execute();
}

void TDBConnect::fillList(bool scales, QListWidget* list)
{
    if (!list)
        return;
    list->clear();
    QSqlDatabase db = open(dfCmpData, true);
    if (!db.isOpen())
        return;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(scales ? QStringLiteral("SELECT ID, Name FROM qryAllScales")
                       : QStringLiteral("SELECT ID, Name FROM qryAllChords"))) {
        ReportError(cannotUseText(DataFileName(dfCmpData), q.lastError().text()));
        return;
    }
    while (q.next()) {
        bool isNumber = false;
        const int id = q.value(0).toInt(&isNumber);
        if (!isNumber)
            continue;
        auto* item = new QListWidgetItem(q.value(1).toString(), list);
        item->setData(Qt::UserRole, id);
    }
}

void TDBConnect::FillScaleList(QListWidget* list) { fillList(true, list); }
void TDBConnect::FillChordList(QListWidget* list) { fillList(false, list); }

void TDBConnect::OpenAlgoData(QSqlTableModel*& source, const QString& tableName)
{
    source = nullptr;
    QString table;
    if (!IsAlgoDataTable(tableName, &table)) {
        ReportError(QStringLiteral("\"%1\" is not a table of the database \"%2\".")
                        .arg(tableName.left(100), DataFileName(dfAlgoData)));
        return;
    }
    QSqlDatabase db = open(dfAlgoData, true);
    if (!db.isOpen())
        return;
    auto* model = new QSqlTableModel(nullptr, db);
    model->setTable(table);
    source = model;
}

int TDBConnect::PickGroup(int length, int** result)
{
    TADOGroups form(nullptr);
    return form.Pick(length, result);
}

int TDBConnect::PickCadence(int** result)
{
    TADOCadencesForm form(nullptr);
    return form.Pick(result);
}

int TDBConnect::PickCadenceEntry(TCadence* entry)
{
    TADOCadencesForm form(nullptr);
    return form.PickEntry(entry);
}

int TDBConnect::MakeTheme(TAbstrFactory* factory, TAbstrMusicObject* root, int start, int end)
{
    TThemeForm form(nullptr, factory, root, start, end);
    return form.Execute();
}

void TDBConnect::readPitches(bool scale, int id, int16_t root, TPitchList& pitches)
{
    QSqlDatabase db = open(dfCmpData, true);
    if (!db.isOpen())
        return;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(scale ? QStringLiteral("SELECT length(ScaleData), CASE WHEN length(ScaleData) <= %1 THEN ScaleData "
                                     "END FROM tblScales WHERE ID = ?")
                          .arg(LargestIntervalBlob)
                    : QStringLiteral("SELECT length(ChordData), CASE WHEN length(ChordData) <= %1 THEN ChordData "
                                     "END FROM tblChords WHERE ID = ?")
                          .arg(LargestIntervalBlob));
    q.addBindValue(id);
    if (!q.exec()) {
        ReportError(cannotUseText(DataFileName(dfCmpData), q.lastError().text()));
        return;
    }
    if (!q.next() || q.value(0).isNull())
        return;  // no such record, or a record without data
    const qlonglong length = q.value(0).toLongLong();
    const QByteArray blob = length <= LargestIntervalBlob ? q.value(1).toByteArray() : QByteArray();
    TIntervalSet set;
    const TBlobRead read = length > LargestIntervalBlob ? TBlobRead::Damaged : ReadIntervalBlob(blob, set);
    if (read == TBlobRead::Damaged)
        ReportError(damagedRecordText(scale, id));
    else if (read == TBlobRead::Read)
        IntervalSetPitches(set, root, pitches);
}

void TDBConnect::GetScalePitches(int scaleID, int16_t root, TPitchList& pitches)
{
    readPitches(true, scaleID, root, pitches);
}

void TDBConnect::GetChordPitches(int chordID, int16_t root, TPitchList& pitches)
{
    readPitches(false, chordID, root, pitches);
}

int TDBConnect::PickScale(TAbstrFactory* factory, QString& name, TPitchList& intervals)
{
    TADOScalesForm form(nullptr, factory);
    return form.Pick(name, intervals);
}

int TDBConnect::PickChord(TAbstrFactory* factory, QString& name, TPitchList& intervals)
{
    TADOChordsForm form(nullptr, factory);
    return form.Pick(name, intervals);
}

int TDBConnect::SaveProgression(TAbstrFactory* factory, TAbstrParameters* parameters, TChordEventList* chords,
                                const QString&)
{
    TADOProgForm form(nullptr, factory);
    return form.Save(parameters, chords ? *chords : TChordEventList());
}

int TDBConnect::LoadProgression(TAbstrFactory* factory, QString& name, TChordEventList* chords)
{
    TChordEventList ignored;
    TADOProgForm form(nullptr, factory);
    const int id = form.Load(name, chords ? *chords : ignored);
    for (TCEChordEvent* chord : ignored)
        kvFreeEvent(chord);
    return id;
}

int TDBConnect::SavePattern(int typeID, QString& name, int id, QByteArray* stream)
{
    TADOForm form(nullptr);
    return form.ExecuteSave(name, typeID, id, stream);
}

int TDBConnect::LoadPattern(int typeID, QString& name, QByteArray* stream)
{
    TADOForm form(nullptr);
    return form.ExecuteLoad(name, typeID, stream);
}

int TDBConnect::SavePreset(QString& name, int typeID, int id, QByteArray* stream)
{
    TADOPresetForm form(nullptr);
    return form.ExecuteSave(name, typeID, id, stream);
}

int TDBConnect::LoadPreset(QString& name, int typeID, QByteArray* stream)
{
    TADOPresetForm form(nullptr);
    return form.ExecuteLoad(name, typeID, stream);
}

int TDBConnect::PickTheme(QByteArray* stream)
{
    if (!stream)
        return 0;
    TADOThemeForm form(nullptr);
    return form.StoreTheme(*stream);
}

int TDBConnect::LoadTheme(QByteArray* stream)
{
    TADOThemeForm form(nullptr);
    return form.LoadTheme(stream);
}

void TDBConnect::SetCipherKey(const QString& key)
{
    QMutexLocker lock(&CipherLock);
    const QByteArray bytes = key.toUtf8();
    CypherSetKey(ProcessCypherState(), reinterpret_cast<const uint8_t*>(bytes.constData()),
                 int16_t(std::min<qsizetype>(bytes.size(), 32767)));
}

void TDBConnect::EncipherText(QString& text)
{
    QMutexLocker lock(&CipherLock);
    CypherEncipherText(text);
}

void TDBConnect::DecipherText(QString& text)
{
    QMutexLocker lock(&CipherLock);
    CypherDecipherText(text);
}
