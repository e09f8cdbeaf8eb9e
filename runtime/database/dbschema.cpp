#include "dbschema.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "intervalblob.h"

namespace {

struct TColumnSpec {
    const char* Name;
    const char* Declaration;
};

// The same list drives both creation and checking, so a column added here is created in new files
// and required in existing ones.
struct TTableSpec {
    TDataFile File;
    const char* Name;
    std::vector<TColumnSpec> Columns;
};

struct TViewSpec {
    const char* Name;
    const char* Sql;  // exactly as stored in the file, compared on checking
};

// Jet's auto-numbers are never given out again after a delete; neither are
// these, so a stored progression cannot come to name another chord.
const char* const AutoID = "INTEGER PRIMARY KEY AUTOINCREMENT";

// Built once, on the first call.
const std::vector<TTableSpec>& tables()
{
    static const std::vector<TTableSpec> specs = {
        // Jet compared keys without regard to case; so does the settings table.
        {dfCmpData, "tblGLOBALS", {{"key", "TEXT NOT NULL COLLATE NOCASE PRIMARY KEY"}, {"value", "TEXT"}}},
        {dfCmpData, "tblScales", {{"ID", AutoID}, {"Name", "TEXT"}, {"ScaleData", "BLOB"}}},
        {dfCmpData, "tblChords", {{"ID", AutoID}, {"Name", "TEXT"}, {"ChordData", "BLOB"}}},
        {dfCmpData, "tblCadences", {{"ID", AutoID}, {"Name", "TEXT"}, {"CadenceData", "BLOB"}}},
        {dfCmpData, "tblGroups", {{"ID", AutoID}, {"Name", "TEXT"}, {"Length", "INTEGER"}, {"GroupData", "BLOB"}}},
        {dfCmpData, "tblThemes",
         {{"ID", AutoID}, {"Name", "TEXT"}, {"Description", "TEXT"}, {"TypeID", "INTEGER"}, {"ThemeData", "BLOB"}}},
        {dfCmpData, "tblProgressions",
         {{"ID", AutoID},
          {"Name", "TEXT"},
          {"KeySig", "TEXT"},
          {"TimeSig", "TEXT"},
          {"Length", "INTEGER"},
          {"Data", "BLOB"}}},
        {dfAlgoData, "tblPatternData",
         {{"ID", AutoID}, {"Name", "TEXT"}, {"Description", "TEXT"}, {"TypeID", "INTEGER"}, {"PatternData", "BLOB"}}},
        {dfAlgoData, "tbl2DIFSCodes", {{"ID", AutoID}, {"CodeName", "TEXT"}, {"AttData", "BLOB"}}},
        {dfAlgoData, "tbl2DQuadCodes", {{"ID", AutoID}, {"CodeName", "TEXT"}, {"AttData", "BLOB"}}},
        {dfAlgoData, "tblFreeFormOrbits", {{"ID", AutoID}, {"CodeName", "TEXT"}, {"AttData", "BLOB"}}},
        {dfPresets, "tblPresetData",
         {{"ID", AutoID}, {"Name", "TEXT"}, {"Description", "TEXT"}, {"TypeID", "INTEGER"}, {"PresetData", "BLOB"}}},
    };
    return specs;
}

// CheckSchema compares these strings verbatim against the file, so changing one here makes
// existing files fail their check.
const std::vector<TViewSpec>& cmpDataViews()
{
    static const std::vector<TViewSpec> views = {
        {"qryAllScales", "CREATE VIEW qryAllScales AS SELECT ID, Name FROM tblScales ORDER BY Name COLLATE NOCASE, ID"},
        {"qryAllChords", "CREATE VIEW qryAllChords AS SELECT ID, Name FROM tblChords ORDER BY Name COLLATE NOCASE, ID"},
    };
    return views;
}

// For tblScales this gives CREATE TABLE "tblScales" ("ID" INTEGER PRIMARY KEY AUTOINCREMENT,
// "Name" TEXT, "ScaleData" BLOB).
QString createTableSql(const TTableSpec& t)
{
    QStringList columns;
    for (const TColumnSpec& c : t.Columns)
        columns << QStringLiteral("\"%1\" %2").arg(QLatin1String(c.Name), QLatin1String(c.Declaration));
    return QStringLiteral("CREATE TABLE \"%1\" (%2)").arg(QLatin1String(t.Name), columns.join(QStringLiteral(", ")));
}

// Runs an already prepared query with its bound values; exec below runs SQL text directly. On
// failure, both leave the driver's error text in error.
bool run(QSqlQuery& q, QString& error)
{
    if (q.exec())
        return true;
    error = q.lastError().text();
    return false;
}

bool exec(QSqlDatabase& db, const QString& sql, QString& error)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    error = q.lastError().text();
    return false;
}

// IDs are written explicitly so the stock entries keep their fixed ids. One prepared statement is
// reused, binding ID, name and interval blob for each row in that order, and the first failure
// stops the loop.
bool insertStock(QSqlDatabase& db, const char* table, const char* blobColumn, const std::vector<TStockEntry>& rows,
                 QString& error)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO \"%1\" (ID, Name, \"%2\") VALUES (?, ?, ?)")
                  .arg(QLatin1String(table), QLatin1String(blobColumn)));
    for (const TStockEntry& row : rows) {
        TIntervalSet set;
        for (int i : row.Intervals)
            set.Add(i);
        q.addBindValue(row.ID);
        q.addBindValue(QString::fromUtf8(row.Name));
        q.addBindValue(WriteIntervalBlob(set));
        if (!run(q, error))
            return false;
    }
    return true;
}

}  // namespace

QString DataFileName(TDataFile file)
{
    // Any value other than dfCmpData or dfAlgoData gives the presets file.
    switch (file) {
    case dfCmpData:
        return QStringLiteral("KVCmpData.mdb");
    case dfAlgoData:
        return QStringLiteral("KVAlgoData.mdb");
    case dfPresets:
    default:
        return QStringLiteral("KVPresets.mdb");
    }
}

// Ids are fixed: scales 1 to 7 are the modes 0 to 6 of the key's scale, and
// stored progressions and tracks keep these ids, so they never change.
const std::vector<TStockEntry>& StockScales()
{
    // Intervals are semitones above the root.
    static const std::vector<TStockEntry> scales = {
        {1, "Ionian", {0, 2, 4, 5, 7, 9, 11}},
        {2, "Dorian", {0, 2, 3, 5, 7, 9, 10}},
        {3, "Phrygian", {0, 1, 3, 5, 7, 8, 10}},
        {4, "Lydian", {0, 2, 4, 6, 7, 9, 11}},
        {5, "Mixolydian", {0, 2, 4, 5, 7, 9, 10}},
        {6, "Aeolian", {0, 2, 3, 5, 7, 8, 10}},
        {7, "Lochrian", {0, 1, 3, 5, 6, 8, 10}},
        {8, "Harmonic Minor", {0, 2, 3, 5, 7, 8, 11}},
        {9, "Melodic Minor", {0, 2, 3, 5, 7, 9, 11}},
        {10, "Major Pentatonic", {0, 2, 4, 7, 9}},
        {11, "Minor Pentatonic", {0, 3, 5, 7, 10}},
        {12, "Blues", {0, 3, 5, 6, 7, 10}},
        {13, "Whole Tone", {0, 2, 4, 6, 8, 10}},
        {14, "Chromatic", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {15, "Octatonic (Half-Whole)", {0, 1, 3, 4, 6, 7, 9, 10}},
        {16, "Octatonic (Whole-Half)", {0, 2, 3, 5, 6, 8, 9, 11}},
    };
    return scales;
}

// Chord names are the symbols written after the root ("C" + "m7"), since
// chord events are named that way.
const std::vector<TStockEntry>& StockChords()
{
    // Intervals above 11 lie in the next octave: 14 is the ninth, 17 the eleventh and 21 the
    // thirteenth.
    static const std::vector<TStockEntry> chords = {
        {1, "maj", {0, 4, 7}},
        {2, "m", {0, 3, 7}},
        {3, "dim", {0, 3, 6}},
        {4, "aug", {0, 4, 8}},
        {5, "sus2", {0, 2, 7}},
        {6, "sus4", {0, 5, 7}},
        {7, "6", {0, 4, 7, 9}},
        {8, "m6", {0, 3, 7, 9}},
        {9, "7", {0, 4, 7, 10}},
        {10, "maj7", {0, 4, 7, 11}},
        {11, "m7", {0, 3, 7, 10}},
        {12, "m(maj7)", {0, 3, 7, 11}},
        {13, "m7b5", {0, 3, 6, 10}},
        {14, "dim7", {0, 3, 6, 9}},
        {15, "7sus4", {0, 5, 7, 10}},
        {16, "7#5", {0, 4, 8, 10}},
        {17, "add9", {0, 4, 7, 14}},
        {18, "6/9", {0, 4, 7, 9, 14}},
        {19, "9", {0, 4, 7, 10, 14}},
        {20, "maj9", {0, 4, 7, 11, 14}},
        {21, "m9", {0, 3, 7, 10, 14}},
        {22, "7b9", {0, 4, 7, 10, 13}},
        {23, "7#9", {0, 4, 7, 10, 15}},
        {24, "11", {0, 4, 7, 10, 14, 17}},
        {25, "m11", {0, 3, 7, 10, 14, 17}},
        // The eleventh is left out of the major-third thirteenths, as
        // players do, since it clashes with the third.
        {26, "13", {0, 4, 7, 10, 14, 21}},
        {27, "maj13", {0, 4, 7, 11, 14, 21}},
        {28, "m13", {0, 3, 7, 10, 14, 17, 21}},
    };
    return chords;
}

// All or nothing: any failed step rolls the transaction back, so no partial tables are left
// behind. For dfAlgoData only the four algorithm tables are made, with no views or stock.
bool CreateSchema(QSqlDatabase& db, TDataFile file, QString& error)
{
    if (!db.transaction()) {
        error = db.lastError().text();
        return false;
    }
    bool ok = true;
    // Once ok is false, later tables are skipped, so error keeps the first failure's text.
    for (const TTableSpec& t : tables())
        if (ok && t.File == file)
            ok = exec(db, createTableSql(t), error);
    if (ok && file == dfCmpData) {
        for (const TViewSpec& v : cmpDataViews())
            if (ok)
                ok = exec(db, QString::fromLatin1(v.Sql), error);
        ok = ok && insertStock(db, "tblScales", "ScaleData", StockScales(), error) &&
             insertStock(db, "tblChords", "ChordData", StockChords(), error);
    }
    // The version is set last within the transaction, so a file that carries SchemaVersion holds
    // all its tables.
    ok = ok && exec(db, QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion), error);
    if (ok && !db.commit()) {
        error = db.lastError().text();
        ok = false;
    }
    // This also covers a failed commit.
    if (!ok)
        db.rollback();
    return ok;
}

// Only the current version passes; any other, older or newer, fails with its number. The database
// and file are not used.
bool UpgradeSchema(QSqlDatabase&, TDataFile, int fromVersion, QString& error)
{
    // The first release: there is nothing older to upgrade yet.
    if (fromVersion == SchemaVersion)
        return true;
    error = QStringLiteral("no upgrade from version %1").arg(fromVersion);
    return false;
}

bool CheckSchema(QSqlDatabase& db, TDataFile file, QString& problem)
{
    QSqlQuery q(db);
    // A single trigger of any kind fails the check.
    if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'trigger'")) || !q.next()) {
        problem = q.lastError().text();
        return false;
    }
    if (q.value(0).toLongLong() != 0) {
        problem = QStringLiteral("it holds triggers");
        return false;
    }
    for (const TTableSpec& t : tables()) {
        if (t.File != file)
            continue;
        const QString name = QString::fromLatin1(t.Name);
        // The name is matched without regard to case, and the object must be a table; a view of
        // that name does not count.
        q.prepare(QStringLiteral("SELECT type FROM sqlite_master WHERE name = ? COLLATE NOCASE"));
        q.addBindValue(name);
        if (!q.exec() || !q.next() || q.value(0).toString() != QLatin1String("table")) {
            problem = QStringLiteral("the table %1 is missing").arg(name);
            return false;
        }
        q.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)"));
        q.addBindValue(name);
        if (!q.exec()) {
            problem = q.lastError().text();
            return false;
        }
        QStringList present;
        // Names are compared in lower case, so a difference in case passes; extra columns are
        // allowed and declared types are not checked.
        while (q.next())
            present << q.value(0).toString().toLower();
        for (const TColumnSpec& c : t.Columns) {
            if (!present.contains(QString::fromLatin1(c.Name).toLower())) {
                problem = QStringLiteral("the field %1 of %2 is missing").arg(QLatin1String(c.Name), name);
                return false;
            }
        }
    }
    if (file == dfCmpData) {
        for (const TViewSpec& v : cmpDataViews()) {
            q.prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'view' AND name = ? COLLATE NOCASE"));
            q.addBindValue(QString::fromLatin1(v.Name));
            // The stored SQL must match character for character.
            if (!q.exec() || !q.next() || q.value(0).toString() != QLatin1String(v.Sql)) {
                problem = QStringLiteral("the query %1 is missing or altered").arg(QLatin1String(v.Name));
                return false;
            }
        }
    }
    return true;
}

// Only algorithm-file tables match: "TBLPATTERNDATA" gives true with canonical set to
// "tblPatternData", while "tblScales" gives false and leaves canonical untouched.
bool IsAlgoDataTable(const QString& name, QString* canonical)
{
    for (const TTableSpec& t : tables()) {
        if (t.File == dfAlgoData && name.compare(QLatin1String(t.Name), Qt::CaseInsensitive) == 0) {
            if (canonical)
                *canonical = QString::fromLatin1(t.Name);
            return true;
        }
    }
    return false;
}
