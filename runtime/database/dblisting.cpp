#include "dblisting.h"

#include <QSqlError>
#include <QSqlQuery>

#include "dbconnect.h"
#include "intervalblob.h"
#include "typeid.h"

namespace {

struct TListedTable {
    const char* Name;
    TDataFile File;
    const char* BlobField;
    bool Intervals;  // chords and scales; otherwise a TypeID and opaque bytes
};

const TListedTable listedTables[] = {
    {"tblChords", dfCmpData, "ChordData", true},
    {"tblScales", dfCmpData, "ScaleData", true},
    {"tblPresetData", dfPresets, "PresetData", false},
    {"tblPatternData", dfAlgoData, "PatternData", false},
};

QString intervalsText(const QVariant& length, const QByteArray& blob)
{
    const qlonglong size = length.isNull() ? 0 : length.toLongLong();
    TIntervalSet set;
    const TBlobRead read = size > LargestIntervalBlob ? TBlobRead::Damaged : ReadIntervalBlob(blob, set);
    if (read == TBlobRead::Empty)
        return QStringLiteral("(no data)");
    if (read == TBlobRead::Damaged)
        return QStringLiteral("damaged: %1 bytes, not %2").arg(size).arg(IntervalBlobSize);
    TPitchList intervals;
    IntervalSetPitches(set, 0, intervals);
    QStringList numbers;
    for (int16_t i : intervals)
        numbers << QString::number(i);
    return numbers.join(QLatin1Char(' '));
}

}  // namespace

QStringList ListableTables()
{
    QStringList names;
    for (const TListedTable& t : listedTables)
        names << QString::fromLatin1(t.Name);
    return names;
}

bool ListTable(TDBConnect& connection, const QString& table, QStringList& lines, QString& error)
{
    const TListedTable* found = nullptr;
    for (const TListedTable& t : listedTables)
        if (table.compare(QLatin1String(t.Name), Qt::CaseInsensitive) == 0)
            found = &t;
    if (!found) {
        error = QStringLiteral("\"%1\" is not a table that can be listed (%2)")
                    .arg(table.left(100), ListableTables().join(QStringLiteral(", ")));
        return false;
    }
    QSqlDatabase db = connection.Connection(found->File, &error);
    if (!db.isOpen())
        return false;
    const QString blob = QStringLiteral("\"%1\"").arg(QLatin1String(found->BlobField));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const QString sql =
        found->Intervals
            ? QStringLiteral("SELECT ID, Name, length(%1), CASE WHEN length(%1) <= %2 THEN %1 END FROM \"%3\" "
                             "ORDER BY Name COLLATE NOCASE, ID")
                  .arg(blob)
                  .arg(LargestIntervalBlob)
                  .arg(QLatin1String(found->Name))
            : QStringLiteral("SELECT ID, Name, length(%1), TypeID FROM \"%2\" ORDER BY Name COLLATE NOCASE, ID")
                  .arg(blob, QLatin1String(found->Name));
    if (!q.exec(sql)) {
        error = q.lastError().text();
        return false;
    }
    while (q.next()) {
        QStringList fields{q.value(0).toString(), q.value(1).toString()};
        if (found->Intervals) {
            fields << intervalsText(q.value(2), q.value(3).toByteArray());
        } else {
            fields << kvTypeIdText(int32_t(q.value(3).toLongLong()));
            fields << QStringLiteral("%1 bytes").arg(q.value(2).isNull() ? 0 : q.value(2).toLongLong());
        }
        lines << fields.join(QLatin1Char('\t'));
    }
    return true;
}
