// The three files: made on first use with every table, checked when they
// exist, moved aside when damaged, refused when from a later release; the
// algorithm tables and the repositories' "nothing saved" answers.
#include "databasetest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QLockFile>
#include <QSqlQuery>
#include <QSqlTableModel>

#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

#include "kvcmpdatadb.h"
#include "kvtestpaths.h"
#include "specialfiles.h"

namespace {

class Files : public DatabaseTest {
protected:
    // Makes every file ready, as the first operation on it does.
    void TouchAll()
    {
        for (TDataFile file : {dfCmpData, dfAlgoData, dfPresets}) {
            QString error;
            EXPECT_TRUE(Db().Connection(file, &error).isOpen()) << qPrintable(error);
        }
    }
    QByteArray Contents(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void Write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
};

TEST_F(Files, FirstUseMakesEveryTableAndFieldWithTheVersion)
{
    TouchAll();
    struct Case {
        TDataFile file;
        const char* table;
        QStringList fields;
    };
    const Case cases[] = {
        {dfCmpData, "tblGLOBALS", {"key", "value"}},
        {dfCmpData, "tblScales", {"ID", "Name", "ScaleData"}},
        {dfCmpData, "tblChords", {"ID", "Name", "ChordData"}},
        {dfCmpData, "tblCadences", {"ID", "Name", "CadenceData"}},
        {dfCmpData, "tblGroups", {"Name", "Length", "GroupData"}},
        {dfCmpData, "tblThemes", {"ID", "Name", "Description", "TypeID", "ThemeData"}},
        {dfCmpData, "tblProgressions", {"ID", "Name", "KeySig", "TimeSig", "Length", "Data"}},
        {dfCmpData, "qryAllScales", {"ID", "Name"}},
        {dfCmpData, "qryAllChords", {"ID", "Name"}},
        {dfAlgoData, "tblPatternData", {"ID", "Name", "Description", "TypeID", "PatternData"}},
        {dfAlgoData, "tbl2DIFSCodes", {"ID", "CodeName", "AttData"}},
        {dfAlgoData, "tbl2DQuadCodes", {"ID", "CodeName", "AttData"}},
        {dfAlgoData, "tblFreeFormOrbits", {"ID", "CodeName", "AttData"}},
        {dfPresets, "tblPresetData", {"ID", "Name", "Description", "TypeID", "PresetData"}},
    };
    for (const Case& c : cases) {
        for (const QString& field : c.fields) {
            EXPECT_EQ(Scalar(c.file, QStringLiteral("SELECT count(*) FROM pragma_table_info(?) WHERE name = ?"),
                             {QString::fromLatin1(c.table), field})
                          .toInt(),
                      1)
                << c.table << "." << qPrintable(field);
        }
    }
    for (TDataFile file : {dfCmpData, dfAlgoData, dfPresets})
        EXPECT_EQ(Scalar(file, QStringLiteral("PRAGMA user_version")).toInt(), SchemaVersion)
            << qPrintable(DataFileName(file));
    EXPECT_EQ(Scalar(dfCmpData, QStringLiteral("SELECT type FROM sqlite_master WHERE name = 'qryAllScales'")),
              QVariant(QStringLiteral("view")));
    EXPECT_TRUE(Sink.Messages.isEmpty()) << qPrintable(Sink.Messages.join('\n'));
}

// Whatever is wrong with the file, it is kept under another name, the user
// is told so once, and a new file works at once.
TEST_F(Files, ADamagedFileIsMovedAsideNotOverwritten)
{
    struct Case {
        const char* name;
        std::function<QByteArray(Files*)> make;
    };
    const Case cases[] = {
        {"not a database", [](Files*) { return QByteArray("Standard Jet DB\0 and so on", 26); }},
        {"truncated database",
         [](Files* t) {
             // A real file of ours cut short in its second page.
             QDir sub(t->Folder());
             sub.mkdir(QStringLiteral("whole"));
             const QString folder = sub.filePath(QStringLiteral("whole"));
             t->Db().SetDataFolder(folder);
             QString v;
             t->Db().GetSetting(QStringLiteral("x"), v);
             t->Db().SetDataFolder(t->Folder());
             QFile f(QDir(folder).filePath(QStringLiteral("KVCmpData.mdb")));
             f.open(QIODevice::ReadOnly);
             return f.readAll().left(5000);
         }},
        {"database of something else",
         [](Files* t) {
             const QString path = QDir(t->Folder()).filePath(QStringLiteral("other.db"));
             {
                 QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
                 db.setDatabaseName(path);
                 db.open();
                 QSqlQuery(db).exec(QStringLiteral("CREATE TABLE tblGLOBALS (a INTEGER)"));
                 QSqlQuery(db).exec(QStringLiteral("PRAGMA user_version = 1"));
                 db.close();
             }
             QSqlDatabase::removeDatabase(QStringLiteral("other"));
             QFile f(path);
             f.open(QIODevice::ReadOnly);
             return f.readAll();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray damaged = c.make(this);
        ASSERT_FALSE(damaged.isEmpty());
        for (const QString& leftover : QDir(Folder()).entryList({QStringLiteral("KVCmpData.mdb*")}))
            QFile::remove(QDir(Folder()).filePath(leftover));
        Write(Path(dfCmpData), damaged);
        Db().SetDataFolder(Folder());  // as at a new start
        Sink.Messages.clear();

        QString value = QStringLiteral("default");
        Db().GetSetting(QStringLiteral("MIDI_IN"), value);
        EXPECT_EQ(value, QStringLiteral("default"));
        EXPECT_EQ(Contents(Path(dfCmpData) + QStringLiteral(".damaged")), damaged);
        ASSERT_EQ(Sink.Messages.size(), 1) << qPrintable(Sink.Messages.join('\n'));
        EXPECT_TRUE(Sink.Messages[0].contains(QStringLiteral(".damaged"))) << qPrintable(Sink.Messages[0]);

        Db().SetSetting(QStringLiteral("MIDI_IN"), QStringLiteral("2"));
        Db().GetSetting(QStringLiteral("MIDI_IN"), value);
        EXPECT_EQ(value, QStringLiteral("2"));
        EXPECT_EQ(Sink.Messages.size(), 1);
    }
}

// Another process making the file holds its lock: this one waits, then
// opens the file that the other made rather than making one of its own.
TEST_F(Files, AStartThatFindsTheFileLockedOpensWhatTheOtherMade)
{
    QDir sub(Folder());
    ASSERT_TRUE(sub.mkdir(QStringLiteral("other")));
    const QString other = sub.filePath(QStringLiteral("other"));
    Db().SetDataFolder(other);
    Db().SetSetting(QStringLiteral("MadeBy"), QStringLiteral("the other start"));
    Db().SetDataFolder(Folder());
    const QByteArray made = Contents(QDir(other).filePath(DataFileName(dfCmpData)));
    ASSERT_FALSE(made.isEmpty());

    std::promise<void> locked;
    std::thread otherStart([&] {
        QLockFile lock(Path(dfCmpData) + QStringLiteral(".lock"));
        const bool held = lock.lock();
        locked.set_value();
        EXPECT_TRUE(held);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Built aside and renamed into place, as a start does.
        Write(Path(dfCmpData) + QStringLiteral(".new-other"), made);
        QFile::rename(Path(dfCmpData) + QStringLiteral(".new-other"), Path(dfCmpData));
    });
    locked.get_future().wait();
    QString value;
    Db().GetSetting(QStringLiteral("MadeBy"), value);
    otherStart.join();
    EXPECT_EQ(value, QStringLiteral("the other start"));
    EXPECT_TRUE(Sink.Messages.isEmpty()) << qPrintable(Sink.Messages.join('\n'));
    EXPECT_EQ(QDir(Folder()).entryList({QStringLiteral("KVCmpData.mdb*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("KVCmpData.mdb")});
}

// Builds left by a start that ended half-way, under the one shared name of
// earlier releases or a name of its own, are cleared when the file is made.
TEST_F(Files, BuildsLeftHalfWayAreRemoved)
{
    for (const char* left : {".new", ".new-4242-0", ".new-4242-0-journal"})
        Write(Path(dfCmpData) + QString::fromLatin1(left), "half a database");
    QString value;
    Db().GetSetting(QStringLiteral("x"), value);
    EXPECT_EQ(QDir(Folder()).entryList({QStringLiteral("KVCmpData.mdb*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("KVCmpData.mdb")});
    EXPECT_EQ(Scalar(dfCmpData, QStringLiteral("PRAGMA user_version")).toInt(), SchemaVersion);
    EXPECT_TRUE(Sink.Messages.isEmpty()) << qPrintable(Sink.Messages.join('\n'));
}

TEST_F(Files, AnEarlierDamagedCopyIsNotOverwrittenEither)
{
    Write(Path(dfPresets) + QStringLiteral(".damaged"), "first");
    Write(Path(dfPresets), "second, not a database either");
    QString name;
    QByteArray stream;
    Db().LoadPreset(name, 1, &stream);
    EXPECT_EQ(Contents(Path(dfPresets) + QStringLiteral(".damaged")), QByteArray("first"));
    EXPECT_EQ(Contents(Path(dfPresets) + QStringLiteral(".damaged2")), QByteArray("second, not a database either"));
}

TEST_F(Files, AFileOfALaterReleaseIsLeftAsItIs)
{
    QString value;
    Db().GetSetting(QStringLiteral("x"), value);  // a good file first
    ASSERT_TRUE(Exec(dfCmpData, QStringLiteral("PRAGMA user_version = 99")));
    const QByteArray before = Contents(Path(dfCmpData));
    Db().SetDataFolder(Folder());

    value = QStringLiteral("default");
    Db().GetSetting(QStringLiteral("x"), value);
    EXPECT_EQ(value, QStringLiteral("default"));
    EXPECT_TRUE(Sink.Messages.isEmpty());
    for (int i = 0; i < 3; ++i)
        Db().SetSetting(QStringLiteral("x"), QStringLiteral("1"));
    EXPECT_EQ(Sink.Messages.size(), 1) << qPrintable(Sink.Messages.join('\n'));
    EXPECT_EQ(Contents(Path(dfCmpData)), before);
    EXPECT_FALSE(QFileInfo::exists(Path(dfCmpData) + QStringLiteral(".damaged")));
}

// Something else in a file's place (a folder, a named pipe, a link that
// loops or leads nowhere) is said when it is first found, also by a reading
// of the settings, which otherwise says nothing: a start learns of it then,
// not at its end. It is said once, and left as it is.
TEST_F(Files, WhatIsNoFileInAFilesPlaceIsSaidWhenFoundAndLeftAsItIs)
{
    struct Case {
        const char* name;
        std::function<bool(const QString&)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"a folder", [](const QString& p) { return QDir().mkdir(p); }, "is not a file"},
        {"a named pipe", MakeFifo, "is not a file"},
        {"a link that loops", MakeLoopingLink, "is a link that leads to no file"},
        {"a link that leads nowhere",
         [](const QString& p) { return MakeLink(p + QStringLiteral(".gone"), p); }, "is a link that leads to no file"},
    };
    for (const Case& c : cases) {
        Db().SetDataFolder(Folder());
        const QString path = Path(dfCmpData);
        QFile::remove(path);
        QDir(path).removeRecursively();
        ASSERT_TRUE(c.make(path)) << c.name;
        const NodeState before = NodeOf(path);
        Sink.Messages.clear();
        QString value = QStringLiteral("default");
        Db().GetSetting(QStringLiteral("x"), value);
        EXPECT_EQ(value, QStringLiteral("default")) << c.name;
        ASSERT_EQ(Sink.Messages.size(), 1) << c.name;
        EXPECT_EQ(Sink.Messages[0], QStringLiteral("The database \"KVCmpData.mdb\" cannot be used: \"%1\" %2")
                                        .arg(path, QString::fromLatin1(c.reason)))
            << c.name;
        Db().GetSetting(QStringLiteral("x"), value);
        Db().SetSetting(QStringLiteral("x"), QStringLiteral("1"));
        EXPECT_EQ(Sink.Messages.size(), 1) << c.name << ": " << qPrintable(Sink.Messages.join('\n'));
        EXPECT_TRUE(NodeOf(path) == before) << c.name;
        QFile::remove(path);
        QDir(path).removeRecursively();
    }
}

// Something else at a lock file's name: taking the lock opened a named pipe
// there and blocked for good; a folder there held every start for a minute
// and then gave a wrong reason. Each is said at once, naming the lock file,
// and the work goes on without that database, as for a damaged one.
TEST_F(Files, ALockFileThatIsNoFileIsSaidAtOnceNamingItAndTheDatabaseIsLeftOut)
{
    struct Case {
        const char* name;
        std::function<bool(const QString&)> make;
        const char* kind;
    };
    const Case cases[] = {
        {"a named pipe", MakeFifo, "a named pipe"},
        {"a folder", [](const QString& p) { return QDir().mkdir(p); }, "a folder"},
        {"a link to a named pipe",
         [](const QString& p) { return MakeFifo(p + QStringLiteral(".pipe")) && MakeLink(p + QStringLiteral(".pipe"), p); },
         "a named pipe"},
    };
    for (const Case& c : cases) {
        Db().SetDataFolder(Folder());
        const QString lock = Path(dfCmpData) + QStringLiteral(".lock");
        ASSERT_TRUE(c.make(lock)) << c.name;
        const NodeState before = NodeOf(lock);
        Sink.Messages.clear();
        QString value = QStringLiteral("default");
        {
            FifoUnblocker guard(lock, 20);
            Db().GetSetting(QStringLiteral("x"), value);
            EXPECT_FALSE(guard.Released()) << c.name << ": the lock's open blocked";
        }
        EXPECT_EQ(value, QStringLiteral("default")) << c.name;
        EXPECT_EQ(Sink.Messages,
                  QStringList{QStringLiteral("The database \"KVCmpData.mdb\" cannot be used: its lock file \"%1\" is "
                                             "not a regular file (%2)")
                                  .arg(lock, QString::fromLatin1(c.kind))})
            << c.name;
        // Said once; the other files do not share the lock.
        Db().SetSetting(QStringLiteral("x"), QStringLiteral("1"));
        EXPECT_EQ(Sink.Messages.size(), 1) << c.name << ": " << qPrintable(Sink.Messages.join('\n'));
        QString error;
        EXPECT_TRUE(Db().Connection(dfPresets, &error).isOpen()) << c.name << ": " << qPrintable(error);
        EXPECT_FALSE(QFileInfo::exists(Path(dfCmpData))) << c.name;
        EXPECT_TRUE(NodeOf(lock) == before) << c.name;
        QFile::remove(lock);
        QFile::remove(lock + QStringLiteral(".pipe"));
        QDir(lock).removeRecursively();
    }
}

// What a crash or a power cut leaves at a database's lock (an empty file,
// garbage, a dead process's lock) names no live process: it is taken over at
// once, without a word, where it stalled 32 s. A link there, of any kind, is
// said at once naming the lock, as a named pipe is, where a dangling one
// stalled a minute and gave a wrong reason. The name Qt's lock files used
// beside it when they removed a stale lock plays no part: whatever is there
// stays and nothing waits on it.
TEST_F(Files, WhateverIsLeftAtADatabasesLockIsTakenOverOrSaidAtOnce)
{
    auto file = [this](QByteArray bytes) {
        return [this, bytes](const QString& p) {
            Write(p, bytes);
            return QFileInfo::exists(p);
        };
    };
    const pid_t dead = fork();
    if (dead == 0)
        _exit(0);
    waitpid(dead, nullptr, 0);
    struct Case {
        const char* name;
        const char* suffix;  // after the database's name
        std::function<bool(const QString&)> make;
        const char* said;  // what the lock file is, nullptr when taken over
    };
    const Case cases[] = {
        {"a dangling link", ".lock", [](const QString& p) { return MakeLink(p + QStringLiteral(".gone"), p); },
         "a link that leads to no file"},
        {"a link to a lock", ".lock",
         [this, dead](const QString& p) {
             Write(p + QStringLiteral(".real"), QByteArray::number(dead) + "\nkvtool\n");
             return MakeLink(p + QStringLiteral(".real"), p);
         },
         "a link to a file"},
        {"an empty file", ".lock", file({}), nullptr},
        {"garbage", ".lock", file(QByteArray("\x01\xfe garbage\n", 11)), nullptr},
        {"a dead process's lock", ".lock", file(QByteArray::number(dead) + "\nKorvane32\n"), nullptr},
        {"a named pipe at the second name", ".lock.rmlock", MakeFifo, nullptr},
        {"a folder at the second name", ".lock.rmlock", MakeFolder, nullptr},
        {"a dangling link at the second name", ".lock.rmlock",
         [](const QString& p) { return MakeLink(p + QStringLiteral(".gone"), p); }, nullptr},
        {"garbage at the second name", ".lock.rmlock", file("garbage"), nullptr},
    };
    for (TDataFile data : {dfCmpData, dfPresets})
        for (const Case& c : cases) {
            const std::string name = std::string(c.name) + " beside " + DataFileName(data).toStdString();
            Db().SetDataFolder(Folder());
            const QString left = Path(data) + QString::fromLatin1(c.suffix);
            ASSERT_TRUE(c.make(left)) << name;
            const NodeState before = NodeOf(left);
            Sink.Messages.clear();
            QElapsedTimer clock;
            clock.start();
            QString error;
            bool open = false;
            {
                FifoUnblocker guard(left, 20);
                open = Db().Connection(data, &error).isOpen();
                EXPECT_FALSE(guard.Released()) << name << ": an open of the named pipe blocked";
            }
            EXPECT_LT(clock.elapsed(), 1000) << name;
            if (c.said) {
                const QString text = QStringLiteral("The database \"%1\" cannot be used: its lock file \"%2\" is %3")
                                         .arg(DataFileName(data), left, QString::fromLatin1(c.said));
                EXPECT_FALSE(open) << name;
                EXPECT_EQ(error, text) << name;
                EXPECT_EQ(Sink.Messages, QStringList{text}) << name;
                EXPECT_TRUE(NodeOf(left) == before) << name << ": the link stays as it was";
            } else {
                EXPECT_TRUE(open) << name << ": " << qPrintable(error);
                EXPECT_TRUE(Sink.Messages.isEmpty()) << name << ": " << qPrintable(Sink.Messages.join('\n'));
                EXPECT_FALSE(QFileInfo::exists(Path(data) + QStringLiteral(".lock"))) << name << ": the lock is let go";
            }
            RemoveNode(left);
            for (const char* other : {".gone", ".real"})
                RemoveNode(left + QString::fromLatin1(other));
        }
}

TEST_F(Files, AnEmptyFileIsReplacedQuietly)
{
    Write(Path(dfCmpData), QByteArray());
    TPitchList pitches;
    Db().GetChordPitches(1, 60, pitches);
    EXPECT_EQ(pitches, (TPitchList{60, 64, 67}));
    EXPECT_TRUE(Sink.Messages.isEmpty()) << qPrintable(Sink.Messages.join('\n'));
}

TEST_F(Files, AFileRemovedWhileRunningIsMadeAgain)
{
    TPitchList pitches;
    Db().GetChordPitches(1, 0, pitches);
    Db().SetDataFolder(Folder());  // drops this thread's connections
    ASSERT_TRUE(QFile::remove(Path(dfCmpData)));
    pitches.clear();
    Db().GetChordPitches(2, 0, pitches);
    EXPECT_EQ(pitches, (TPitchList{0, 3, 7}));
}

TEST_F(Files, OpenAlgoDataTakesOnlyTheSystemsTables)
{
    struct Case {
        const char* name;
        const char* canonical;  // null: refused
    };
    const Case cases[] = {
        {"tblPatternData", "tblPatternData"},
        {"tbl2DIFSCodes", "tbl2DIFSCodes"},
        {"TBL2DQUADCODES", "tbl2DQuadCodes"},
        {"tblFreeFormOrbits", "tblFreeFormOrbits"},
        {"tblGLOBALS", nullptr},
        {"tblPresetData", nullptr},
        {"tblPatternData; DROP TABLE tblPatternData", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        Sink.Messages.clear();
        QSqlTableModel* model = reinterpret_cast<QSqlTableModel*>(this);  // must be overwritten
        Db().OpenAlgoData(model, QString::fromLatin1(c.name));
        if (!c.canonical) {
            EXPECT_EQ(model, nullptr) << c.name;
            EXPECT_EQ(Sink.Messages.size(), 1) << c.name;
            continue;
        }
        ASSERT_NE(model, nullptr) << c.name;
        EXPECT_EQ(model->tableName(), QString::fromLatin1(c.canonical));
        EXPECT_EQ(model->rowCount(), 0) << "not selected by the connection";
        EXPECT_TRUE(model->select()) << c.name;
        EXPECT_EQ(model->rowCount(), 0);
        EXPECT_TRUE(Sink.Messages.isEmpty()) << qPrintable(Sink.Messages.join('\n'));
        delete model;
    }
    EXPECT_EQ(Scalar(dfAlgoData, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'tblPatternData'")),
              QVariant(1));
}

TEST_F(Files, LoadingWithNothingSavedBeepsAndSaysSo)
{
    struct Case {
        const char* name;
        std::function<int(TDBConnect&)> load;
        const char* message;
        TDataFile file;
        const char* insert;  // a record that makes the load find something
    };
    const int kind = 0x6D657472;
    const Case cases[] = {
        {"preset",
         [](TDBConnect& db) {
             QString n;
             QByteArray s;
             return db.LoadPreset(n, 0x6D657472, &s);
         },
         "NO saved DATA PRESETS exist for this component.", dfPresets,
         "INSERT INTO tblPresetData (Name, TypeID, PresetData) VALUES ('p', ?, x'01')"},
        {"pattern",
         [](TDBConnect& db) {
             QString n;
             QByteArray s;
             return db.LoadPattern(0x6D657472, n, &s);
         },
         "NO saved DATA exist for this component.", dfAlgoData,
         "INSERT INTO tblPatternData (Name, TypeID, PatternData) VALUES ('p', ?, x'01')"},
        {"theme",
         [](TDBConnect& db) {
             QByteArray s;
             return db.LoadTheme(&s);
         },
         "NO saved THEMES exist for this component.", dfCmpData,
         "INSERT INTO tblThemes (Name, TypeID, ThemeData) VALUES ('t', ?, x'01')"},
        {"progression",
         [](TDBConnect& db) {
             QString n;
             return db.LoadProgression(nullptr, n, nullptr);
         },
         "NO saved CHORD PROGRESSIONS exist.", dfCmpData,
         "INSERT INTO tblProgressions (Name, Length, Data) VALUES ('p', ?, x'01')"},
    };
    for (const Case& c : cases) {
        Sink.Messages.clear();
        Sink.Beeps = 0;
        EXPECT_EQ(c.load(Db()), 0) << c.name;
        EXPECT_EQ(Sink.Beeps, 1) << c.name;
        EXPECT_EQ(Sink.Messages, QStringList{QString::fromLatin1(c.message)}) << c.name;

        // A record of another kind does not count; one of the kind does.
        ASSERT_TRUE(Exec(c.file, QString::fromLatin1(c.insert), {kind}));
        Sink.Messages.clear();
        Sink.Beeps = 0;
        EXPECT_EQ(c.load(Db()), 0) << c.name << ": the window is not there to choose";
        EXPECT_EQ(Sink.Beeps, 0) << c.name;
        EXPECT_TRUE(Sink.Messages.isEmpty()) << c.name;
    }
    // Presets of another kind are no presets of this one.
    QString n;
    QByteArray s;
    Sink.Messages.clear();
    EXPECT_EQ(Db().LoadPreset(n, kind + 1, &s), 0);
    EXPECT_EQ(Sink.Messages.size(), 1);
}

TEST_F(Files, PickThemeStoresTheStreamAndAnswersItsID)
{
    QByteArray theme = Hex("F4 01 00 00 00 00 00 00 02 00 00 00 E0 01 00 00 00 00 00 00");
    const int id = Db().PickTheme(&theme);
    EXPECT_GT(id, 0);
    EXPECT_EQ(Scalar(dfCmpData, QStringLiteral("SELECT ThemeData FROM tblThemes WHERE ID = ?"), {id}).toByteArray(),
              theme);
    EXPECT_EQ(Scalar(dfCmpData, QStringLiteral("SELECT Name FROM tblThemes WHERE ID = ?"), {id}).toString(),
              QStringLiteral("New Theme"));
    EXPECT_EQ(Db().PickTheme(nullptr), 0);
}

TEST_F(Files, TheRemainingOperationsAnswerAnEmptyChoice)
{
    EXPECT_EQ(Db().EditGroups(nullptr), 0);
    EXPECT_EQ(Db().EditCadences(nullptr), 0);
    EXPECT_EQ(Db().EditThemes(nullptr, 0), 0);
    EXPECT_EQ(Db().MakeTheme(nullptr, nullptr, 0, 960), 0);
    // The cadence pickers hand out the blank cadence that an empty table shows.
    int* masks = reinterpret_cast<int*>(this);
    ASSERT_EQ(Db().PickCadence(&masks), 2);
    EXPECT_EQ(std::vector<int>(masks, masks + 2), (std::vector<int>{0, 0}));
    delete[] masks;
    EXPECT_EQ(Db().PickCadenceEntry(nullptr), 1);
    masks = reinterpret_cast<int*>(this);
    EXPECT_EQ(Db().PickGroup(8, &masks), 0);
    EXPECT_EQ(masks, nullptr);

    // A save window closed without OK keeps nothing.
    QByteArray stream("data");
    QString name = QStringLiteral("n");
    EXPECT_EQ(Db().SavePreset(name, 1, 0, &stream), 0);
    EXPECT_EQ(Db().SavePattern(1, name, 0, &stream), 0);
    EXPECT_EQ(Db().SaveProgression(nullptr, nullptr, nullptr, name), 0);
    TouchAll();
    EXPECT_EQ(Scalar(dfCmpData, QStringLiteral("SELECT count(*) FROM tblProgressions")).toInt(), 0);
    EXPECT_EQ(Scalar(dfPresets, QStringLiteral("SELECT count(*) FROM tblPresetData")).toInt(), 0);
    EXPECT_EQ(Scalar(dfAlgoData, QStringLiteral("SELECT count(*) FROM tblPatternData")).toInt(), 0);
}

// The library is loaded by name and found through its exports only: the
// getter, the folder setter and the table listing of the tool.
TEST_F(Files, TheLibraryExportsItsGetterAndFolderSetter)
{
    QLibrary library(QStringLiteral(KV_BIN_DIR "/KVCmpDataDB"));
    ASSERT_TRUE(library.load()) << qPrintable(library.errorString());
    auto get = reinterpret_cast<TAbstrDBConnect* (*)()>(library.resolve("KV_GetDBConnect"));
    auto setFolder = reinterpret_cast<void (*)(const char*)>(library.resolve("KV_SetDataFolder"));
    ASSERT_NE(get, nullptr);
    ASSERT_NE(setFolder, nullptr);
    EXPECT_NE(library.resolve("KV_ListTable"), nullptr);
    EXPECT_EQ(library.resolve("_ZN10TDBConnect10GetSettingERK7QStringRS0_"), nullptr) << "only the exports are seen";

    QDir(Folder()).mkdir(QStringLiteral("loaded"));
    setFolder(QDir(Folder()).filePath(QStringLiteral("loaded")).toUtf8().constData());
    TAbstrDBConnect* db = get();
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db, get());
    db->SetSetting(QStringLiteral("DefaultView"), QStringLiteral("2"));
    QString value;
    db->GetSetting(QStringLiteral("DefaultView"), value);
    EXPECT_EQ(value, QStringLiteral("2"));
    EXPECT_TRUE(QFileInfo::exists(QDir(Folder()).filePath(QStringLiteral("loaded/KVCmpData.mdb"))));
    setFolder("/dev/null/no-folder");
}

}  // namespace
