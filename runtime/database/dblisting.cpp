/*
 * Turns the rows of the listable repository tables into tab-separated lines for the command-line
 * tool. ListTable looks the table up in listedTables without regard to case and opens its file
 * through the connection. It then selects ID, Name, the blob's length, the blob itself when it is
 * small enough, and any extra columns, ordered by name and then ID. Each row's blob goes to the
 * text helper for its content kind; an opaque blob is only summarized by owner type and size. The
 * helpers turn an Empty read into "(no data)" and a Damaged one into a size text instead of
 * content.
 */
#include "dblisting.h"

#include <QSqlError>
#include <QSqlQuery>

#include "dbconnect.h"
#include "chordevent.h"
#include "intervalblob.h"
#include "repositoryblobs.h"
#include "typeid.h"

namespace {

// The content kind picks the helper that renders a row's blob; lcOpaque blobs are never read, only
// sized.
enum TListedContent { lcIntervals, lcOpaque, lcCadence, lcGroup, lcTheme, lcProgression };

// One listable table: its file, its blob column, how that blob is shown, any extra columns, and
// the size past which the blob is not fetched.
struct TListedTable {
    const char* Name;
    TDataFile File;
    const char* BlobField;
    TListedContent Content;
    // Pasted into the SELECT as written, and its commas give the number of extra fields, so
    // "Length, TimeSig, KeySig" gives three, read from column 4 on.
    const char* Columns;  // shown between the name and the blob
    // Zero means no blob is fetched at all: the SELECT then asks for NULL.
    qint64 Largest;       // a longer blob is named damaged without being read
};

// Table names here differ even without regard to case, so a lookup matches at most one entry;
// their order is the order ListableTables reports.
const TListedTable listedTables[] = {
    {"tblChords", dfCmpData, "ChordData", lcIntervals, "", LargestIntervalBlob},
    {"tblScales", dfCmpData, "ScaleData", lcIntervals, "", LargestIntervalBlob},
    {"tblPresetData", dfPresets, "PresetData", lcOpaque, "TypeID", 0},
    {"tblPatternData", dfAlgoData, "PatternData", lcOpaque, "TypeID", 0},
    {"tblCadences", dfCmpData, "CadenceData", lcCadence, "", LargestCadenceBlob},
    {"tblGroups", dfCmpData, "GroupData", lcGroup, "", LargestGroupBlob},
    {"tblThemes", dfCmpData, "ThemeData", lcTheme, "Description", LargestThemeBlob},
    {"tblProgressions", dfCmpData, "Data", lcProgression, "Length, TimeSig, KeySig", LargestProgressionBlob},
};

QString damagedText(qlonglong size) { return QStringLiteral("damaged: %1 bytes").arg(size); }

QString cadenceText(const QByteArray& blob)
{
    TCadenceChords chords;
    int version = 0;
    // Only a blob of the current CadenceBlobVersion has its chords listed; any other version shows
    // just its number.
    const TBlobRead read = ReadCadenceBlob(blob, chords, &version);
    if (read == TBlobRead::Damaged)
        return damagedText(blob.size());
    if (read == TBlobRead::Empty)
        return QStringLiteral("(no data)");
    if (version != CadenceBlobVersion)
        return QStringLiteral("version %1: no chords").arg(version);
    QStringList parts;
    for (size_t i = 0; i < chords.Masks.size(); ++i)
        parts << QStringLiteral("%1/%2").arg(uint32_t(chords.Masks[i]), 8, 16, QLatin1Char('0')).arg(chords.Durations[i]);
    return parts.isEmpty() ? QStringLiteral("no chords") : parts.join(QLatin1Char(' '));
}

QString groupText(const QByteArray& blob)
{
    TGroupPattern group;
    const TBlobRead read = ReadGroupBlob(blob, group);
    if (read == TBlobRead::Damaged)
        return damagedText(blob.size());
    if (read == TBlobRead::Empty)
        return QStringLiteral("(no data)");
    QStringList words;
    QStringList levels;
    for (int32_t w : group.Steps)
        words << QStringLiteral("%1").arg(uint32_t(w), 8, 16, QLatin1Char('0'));
    // The levels are not stored but rebuilt from the steps, starting at FirstLevel.
    for (int32_t l : RebuildStepLevels(group.Steps, group.FirstLevel))
        levels << QString::number(l);
    // Three steps with range 12 start the line "L 3 R 12", followed by the words and levels as
    // tab-separated parts.
    return QStringLiteral("L %1 R %2\twords %3\tlevels %4")
        .arg(group.Steps.size())
        .arg(group.Range)
        .arg(words.join(QLatin1Char(' ')), levels.join(QLatin1Char(' ')));
}

QString themeText(const QByteArray& blob)
{
    TTheme theme;
    const TBlobRead read = ReadThemeBlob(blob, theme);
    if (read == TBlobRead::Damaged)
        return damagedText(blob.size());
    if (read == TBlobRead::Empty)
        return QStringLiteral("(no data)");
    QStringList tracks;
    for (const std::vector<TThemeNote>& track : theme.Tracks) {
        QStringList notes;
        // A note shows as time+duration:status:note:velocity:articulation, and each track's notes
        // sit inside brackets.
        for (const TThemeNote& n : track)
            notes << QStringLiteral("%1+%2:%3:%4:%5:%6")
                         .arg(n.Time)
                         .arg(n.Duration)
                         .arg(n.Status)
                         .arg(n.Note)
                         .arg(n.Velocity)
                         .arg(n.Articulation);
        tracks << QStringLiteral("[%1]").arg(notes.join(QLatin1Char(' ')));
    }
    return QStringLiteral("key %1 base %2 tracks %3\t%4")
        .arg(theme.KeySignature)
        .arg(theme.BaseDuration)
        .arg(theme.Tracks.size())
        .arg(tracks.join(QLatin1Char(' ')));
}

QString progressionText(const QByteArray& blob)
{
    TChordEventList chords;
    const TBlobRead read = ReadProgressionBlob(blob, chords);
    if (read == TBlobRead::Damaged)
        return damagedText(blob.size());
    if (read == TBlobRead::Empty)
        return QStringLiteral("(no data)");
    // The text is made first, and only then are the events the reader put in the list released
    // with kvFreeEvent.
    const QString text = ChordsText(chords);
    for (TCEChordEvent* chord : chords)
        kvFreeEvent(chord);
    return text.isEmpty() ? QStringLiteral("no chords") : text;
}

QString intervalsText(const QVariant& length, const QByteArray& blob)
{
    // A NULL length, meaning no blob, counts as zero.
    const qlonglong size = length.isNull() ? 0 : length.toLongLong();
    TIntervalSet set;
    // A blob past LargestIntervalBlob was not fetched, so it arrives as an empty array; checking
    // the size here keeps it from reading as "(no data)".
    const TBlobRead read = size > LargestIntervalBlob ? TBlobRead::Damaged : ReadIntervalBlob(blob, set);
    if (read == TBlobRead::Empty)
        return QStringLiteral("(no data)");
    if (read == TBlobRead::Damaged)
        return QStringLiteral("damaged: %1 bytes, not %2").arg(size).arg(IntervalBlobSize);
    TPitchList intervals;
    // Root 0 makes the listed pitches the intervals themselves.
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
    // Connection fills error when the file cannot be had, so false carries its reason.
    QSqlDatabase db = connection.Connection(found->File, &error);
    if (!db.isOpen())
        return false;
    const QString blob = QStringLiteral("\"%1\"").arg(QLatin1String(found->BlobField));
    const QString columns = QLatin1String(found->Columns);
    // The blob itself only when it is not past what its reader takes.
    const QString fetched = found->Largest > 0
                                ? QStringLiteral("CASE WHEN length(%1) <= %2 THEN %1 END").arg(blob).arg(found->Largest)
                                : QStringLiteral("NULL");
    // For tblThemes this is SELECT ID, Name, length("ThemeData"), CASE WHEN length("ThemeData") <=
    // LargestThemeBlob THEN "ThemeData" END, Description FROM "tblThemes" ORDER BY Name COLLATE
    // NOCASE, ID.
    const QString sql = QStringLiteral("SELECT ID, Name, length(%1), %2%3 FROM \"%4\" ORDER BY Name COLLATE NOCASE, ID")
                            .arg(blob, fetched, columns.isEmpty() ? QString() : QStringLiteral(", ") + columns,
                                 QLatin1String(found->Name));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(sql)) {
        error = q.lastError().text();
        return false;
    }
    // No extra columns gives zero; otherwise commas plus one.
    const int extra = columns.isEmpty() ? 0 : int(columns.count(QLatin1Char(',')) + 1);
    while (q.next()) {
        QStringList fields{q.value(0).toString(), q.value(1).toString()};
        const QVariant length = q.value(2);
        const qlonglong size = length.isNull() ? 0 : length.toLongLong();
        const QByteArray bytes = q.value(3).toByteArray();
        // Column 4 is the row's TypeID, shown as text by kvTypeIdText; the blob itself was
        // selected as NULL.
        if (found->Content == lcOpaque) {
            fields << kvTypeIdText(int32_t(q.value(4).toLongLong()));
            fields << QStringLiteral("%1 bytes").arg(size);
            lines << fields.join(QLatin1Char('\t'));
            continue;
        }
        for (int c = 0; c < extra; ++c)
            fields << q.value(4 + c).toString();
        // A non-interval blob longer than Largest was not fetched, so only its size is named;
        // interval blobs go on to intervalsText, which checks their size itself.
        if (found->Content != lcIntervals && size > found->Largest) {
            fields << damagedText(size);
        } else {
            switch (found->Content) {
            case lcIntervals:
                fields << intervalsText(length, bytes);
                break;
            case lcCadence:
                fields << cadenceText(bytes);
                break;
            case lcGroup:
                fields << groupText(bytes);
                break;
            case lcTheme:
                fields << themeText(bytes);
                break;
            case lcProgression:
                fields << progressionText(bytes);
                break;
            case lcOpaque:
                break;
            }
        }
        lines << fields.join(QLatin1Char('\t'));
    }
    return true;
}
