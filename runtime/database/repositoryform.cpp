/*
 * TRepositoryModel shows the ID and the chosen columns of one table, filtered by type, ID or one
 * column value and sorted by name. It writes cell edits straight back with an UPDATE and reports
 * through two callbacks. TRepositoryForm is a dialog that holds the list, a navigator row (insert,
 * delete, edit, refresh) and an OK and optional Cancel strip. It opens its connection and model on
 * the first OpenTable. After that, Refresh selects again and keeps the current record. The filters
 * and read-only flag set on the form reach the model only at the next OpenTable or Refresh. The
 * record helpers write and read rows of the same table through the form's database.
 */
#include "repositoryform.h"

#include <QHBoxLayout>
#include <QAbstractItemDelegate>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "abstrmusicobject.h"
#include "dbconnect.h"
#include "kvmessages.h"
#include "toolpictures.h"

namespace {

// The texts the user sees, in one place.
const char* const DeleteQuestion = "Delete record?";
const char* const OKText = "OK";
const char* const CancelText = "Cancel";

// Table and column names go into the SQL text inside double quotes, while every value below is
// bound as a parameter.
QString quoted(const QString& identifier) { return QLatin1Char('"') + identifier + QLatin1Char('"'); }

}  // namespace

// Rows stays empty until Select is called.
TRepositoryModel::TRepositoryModel(const QSqlDatabase& db, const QString& table, const QStringList& columns,
                                   QObject* parent)
    : QAbstractTableModel(parent), Db(db), Table(table), Columns(columns)
{
}

// Each filter adds a "?" to the WHERE clause, and values are bound below in the same order the
// clauses are added. For example, type 3 with a match on "ScaleID" = 5 gives "WHERE TypeID = ? AND
// "ScaleID" = ?" bound with 3 and then 5.
bool TRepositoryModel::Select(QString& error)
{
    QStringList shown{QStringLiteral("ID")};
    for (const QString& c : Columns)
        shown << quoted(c);
    QStringList where;
    if (Kind)
        where << QStringLiteral("TypeID = ?");
    if (OnlyID != 0)
        where << QStringLiteral("ID = ?");
    if (MatchValue)
        where << quoted(MatchColumn) + QStringLiteral(" = ?");
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(shown.join(QStringLiteral(", ")), quoted(Table));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    // Case-insensitive name order, with the ID breaking ties, so equal names keep a fixed order.
    // This requires the table to have a Name column.
    sql += QStringLiteral(" ORDER BY Name COLLATE NOCASE, ID");

    std::vector<QVariantList> rows;
    QSqlQuery q(Db);
    q.setForwardOnly(true);
    q.prepare(sql);
    if (Kind)
        q.addBindValue(*Kind);
    if (OnlyID != 0)
        q.addBindValue(OnlyID);
    if (MatchValue)
        q.addBindValue(*MatchValue);
    bool ok = q.exec();
    while (ok && q.next()) {
        QVariantList row;
        // Uses <= because column 0 is the ID, so each row holds Columns.size() + 1 values.
        for (int c = 0; c <= Columns.size(); ++c)
            row << q.value(c);
        rows.push_back(row);
    }
    // Catches a failure that stops next() partway through, after exec has succeeded.
    if (ok && q.lastError().isValid())
        ok = false;
    if (!ok)
        error = q.lastError().text();
    // Releases the statement before the model is reset.
    q.finish();
    beginResetModel();
    // On failure the list is emptied rather than left showing rows that were only partly read.
    Rows = ok ? std::move(rows) : std::vector<QVariantList>();
    endResetModel();
    return ok;
}

int TRepositoryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(Rows.size());
}

int TRepositoryModel::columnCount(const QModelIndex& parent) const
{
    // The extra column is the ID at position 0.
    return parent.isValid() ? 0 : int(Columns.size()) + 1;
}

QVariant TRepositoryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return QVariant();
    // A list with its names at the right centres the short values beside them.
    if (role == Qt::TextAlignmentRole && index.column() >= 1 && NameRight)
        return index.column() == 1 ? int(Qt::AlignRight | Qt::AlignVCenter) : int(Qt::AlignCenter);
    // Only the display and edit roles give the stored value.
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    return Rows[size_t(index.row())][index.column()];
}

// Any row outside the list, including -1 when nothing is current, gives 0. Callers treat 0 as "no
// record".
int TRepositoryModel::IdAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return 0;
    return Rows[size_t(row)][0].toInt();
}

// A linear search over the selected rows. Returns -1 when the ID is not among them, for example
// because a filter hides it.
int TRepositoryModel::RowOf(int id) const
{
    for (int row = 0; row < rowCount(); ++row)
        if (IdAt(row) == id)
            return row;
    return -1;
}

Qt::ItemFlags TRepositoryModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Column 0 (the ID) is never editable. A negative EditableColumns allows every column;
    // otherwise only columns 1 to EditableColumns are editable. For example, 1 allows column 1
    // alone.
    if (index.isValid() && index.column() > 0 && !ReadOnly &&
        (EditableColumns < 0 || index.column() <= EditableColumns))
        f |= Qt::ItemIsEditable;
    return f;
}

// Writes the value to the database at once, as text. Rows is not changed here: OnWritten is how
// the form learns to select again.
bool TRepositoryModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.column() < 1 || index.column() > Columns.size() ||
        ReadOnly)
        return false;
    const int id = IdAt(index.row());
    QSqlQuery q(Db);
    q.prepare(QStringLiteral("UPDATE %1 SET %2 = ? WHERE ID = ?").arg(quoted(Table), quoted(Columns[index.column() - 1])));
    q.addBindValue(value.toString());
    q.addBindValue(id);
    if (!q.exec()) {
        if (OnWriteFailed)
            OnWriteFailed(q.lastError().text());
        return false;
    }
    if (OnWritten)
        OnWritten(id);
    return true;
}

QVariant TRepositoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Uses the titles where given and the column names after that. Section 0, the ID, and the
    // vertical header go to the base class.
    if (orientation == Qt::Horizontal && section >= 1 && section <= Columns.size()) {
        if (role == Qt::DisplayRole)
            return section <= Titles.size() ? Titles[section - 1] : Columns[section - 1];
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

// Builds only the widgets. The model and connection come with the first OpenTable, so until then
// updateEnabled leaves the list and every navigator button disabled.
TRepositoryForm::TRepositoryForm(const TRepositoryKind& kind, QWidget* owner) : QDialog(owner), Kind(kind)
{
    setWindowTitle(QString::fromLatin1(Kind.Caption));
    setMinimumWidth(300);
    resize(Kind.Width, Kind.Height);

    Panel = new QWidget(this);
    auto* panelLayout = new QVBoxLayout(Panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);
    ListView = new QTableView(Panel);
    ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView->verticalHeader()->setDefaultSectionSize(20);
    ListView->verticalHeader()->hide();
    ListView->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed);
    panelLayout->addWidget(ListView, 1);

    auto* navigator = new QWidget(Panel);
    navigator->setObjectName(QStringLiteral("Navigator"));
    auto* navLayout = new QHBoxLayout(navigator);
    navLayout->setContentsMargins(0, 0, 0, 0);
    navLayout->setSpacing(0);
    const QString noun = QString::fromLatin1(Kind.Noun);
    const struct {
        const char* caption;
        TToolPicture picture;
        QString hint;
    } buttons[NavigatorButtonCount] = {
        {"+", TToolPicture::Insert, QStringLiteral("Insert %1").arg(noun)},
        {"-", TToolPicture::Delete, QStringLiteral("Delete %1").arg(noun)},
        {"^", TToolPicture::Edit, QStringLiteral("Edit %1").arg(noun)},
        {"\u21bb", TToolPicture::Refresh, Kind.RefreshHint ? QString::fromLatin1(Kind.RefreshHint) : QStringLiteral("Refresh %1s list").arg(noun)},
    };
    // Buttons is indexed in the order of the buttons array, which is the order nbInsert, nbDelete,
    // nbEdit and nbRefresh are connected below.
    for (int b = 0; b < NavigatorButtonCount; ++b) {
        auto* button = new QToolButton(navigator);
        button->setText(QString::fromUtf8(buttons[b].caption));
        button->setIcon(kvToolIcon(buttons[b].picture));
        button->setToolTip(buttons[b].hint);
        button->setStatusTip(buttons[b].hint);
        button->setAutoRaise(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        navLayout->addWidget(button);
        Buttons[b] = button;
    }
    panelLayout->addWidget(navigator);

    connect(Buttons[nbInsert], &QToolButton::clicked, this, [this] { InsertClicked(); });
    connect(Buttons[nbEdit], &QToolButton::clicked, this, [this] { EditClicked(); });
    connect(Buttons[nbRefresh], &QToolButton::clicked, this, [this] { RefreshClicked(); });
    // Asks only when a record is current. Answer 0 is the first choice, OK.
    connect(Buttons[nbDelete], &QToolButton::clicked, this, [this] {
        if (CurrentID() != 0 && kvAsk(QString::fromLatin1(DeleteQuestion), {QString::fromLatin1(OKText),
                                                                             QString::fromLatin1(CancelText)}) == 0)
            DeleteClicked();
    });

    auto* strip = new QWidget(this);
    strip->setFixedHeight(36);
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(6, 4, 6, 4);
    OK = new QPushButton(QString::fromLatin1(OKText), strip);
    // Neither OK nor Cancel is a default button, so pressing Enter does not close the dialog.
    OK->setDefault(false);
    OK->setAutoDefault(false);
    stripLayout->addWidget(OK);
    stripLayout->addStretch(1);
    if (Kind.HasCancel) {
        Cancel = new QPushButton(QString::fromLatin1(CancelText), strip);
        Cancel->setAutoDefault(false);
        stripLayout->addWidget(Cancel);
        connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
    }
    connect(OK, &QPushButton::clicked, this, &QDialog::accept);

    Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    Layout->addWidget(strip);
    // Placed at index 0, so the body always sits above the OK strip.
    SetBody(Panel);
    updateEnabled();
}

TRepositoryForm::~TRepositoryForm()
{
    // The view lets go of the model before the model and its query go.
    if (ListView)
        ListView->setModel(nullptr);
}

// The replaced body is taken out of the layout but not deleted.
void TRepositoryForm::SetBody(QWidget* body)
{
    if (Body == body)
        return;
    if (Body)
        Layout->removeWidget(Body);
    Body = body;
    Layout->insertWidget(0, body, 1);
}

void TRepositoryForm::ReportFailure(const QString& reason)
{
    kvShowMessage(QStringLiteral("The database \"%1\" cannot be used: %2").arg(DataFileName(Kind.File), reason));
}

// The first successful call gets the database and creates the model, its callbacks and the editor
// hook. Every call, this one included, then selects rows and makes the first row current.
bool TRepositoryForm::OpenTable()
{
    if (!Table) {
        TDBConnect* connection = RepositoryConnection();
        QString error;
        bool said = false;
        if (connection)
            Db = connection->Connection(Kind.File, &error, &said);
        // Db stays closed when there is no connection, so the model is not created and the next
        // call tries again.
        if (!Db.isOpen()) {
            // Said once: the file's preparation may have said it just now (a
            // lock that cannot be used); every later try of the user's says
            // it again.
            if (!said)
                kvShowMessage(error.isEmpty()
                                  ? QStringLiteral("The database \"%1\" cannot be used.").arg(DataFileName(Kind.File))
                                  : error);
            return false;
        }
        Table = new TRepositoryModel(Db, QString::fromLatin1(Kind.Table), Kind.Columns, this);
        Table->SetTitles(Kind.Titles, Kind.EditableColumns, Kind.NameRightAligned);
        Table->OnWriteFailed = [this](const QString& reason) { ReportFailure(reason); };
        // A name typed into the list is posted and the list refreshed; the
        // refresh waits until the editor has let go of the cell.
        Table->OnWritten = [this](int) { RefreshAfterEdit = true; };
        // Selecting again while the editor still holds its cell would reset the model under it, so
        // the refresh waits for closeEditor.
        connect(ListView->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
            if (RefreshAfterEdit) {
                RefreshAfterEdit = false;
                Refresh();
            }
        });
    }
    // Resets LastCurrent to -1 so that currentChanged reports the current record even if its ID
    // has not changed.
    LastCurrent = -1;
    const bool ok = selectRows();
    // The model is attached once. Column 0 (the ID) is hidden, and the widths apply from column 1.
    if (ListView->model() != Table) {
        ListView->setModel(Table);
        ListView->setColumnHidden(0, true);
        for (int c = 0; c < int(Kind.ColumnWidths.size()); ++c)
            ListView->setColumnWidth(c + 1, Kind.ColumnWidths[size_t(c)]);
        if (Kind.ColumnWidths.size() < 2)
            ListView->horizontalHeader()->setStretchLastSection(true);
        connect(ListView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this] { currentChanged(); });
    }
    if (Table->rowCount() > 0)
        ListView->setCurrentIndex(Table->index(0, 1));
    currentChanged();
    updateEnabled();
    return ok;
}

bool TRepositoryForm::Refresh(int makeCurrent)
{
    if (!Table)
        return OpenTable();
    // Keeps the requested record, otherwise the current one. If it is gone, the old row position
    // is used, clamped to the list. For example, with 5 rows and row 4 deleted, row 3 becomes
    // current.
    const int keep = makeCurrent != 0 ? makeCurrent : CurrentID();
    const int keepRow = ListView->currentIndex().row();
    const bool ok = selectRows();
    int row = Table->RowOf(keep);
    if (row < 0 && Table->rowCount() > 0)
        row = std::min(std::max(keepRow, 0), Table->rowCount() - 1);
    LastCurrent = -1;
    if (row >= 0)
        ListView->setCurrentIndex(Table->index(row, 1));
    currentChanged();
    updateEnabled();
    return ok;
}

// The filters are copied into the model before each Select, which is why the setters below take
// effect only at the next OpenTable or Refresh. A failure is reported here and the list is
// emptied.
bool TRepositoryForm::selectRows()
{
    Table->SetKind(FilterKind);
    Table->SetOnlyID(FilterID);
    Table->SetMatch(FilterColumn, FilterValue);
    Table->SetReadOnly(ReadOnly);
    QString error;
    const bool ok = Table->Select(error);
    if (!ok)
        ReportFailure(error);
    return ok;
}

void TRepositoryForm::SetKindFilter(std::optional<int> typeID) { FilterKind = typeID; }

void TRepositoryForm::SetIDFilter(int id) { FilterID = id; }

void TRepositoryForm::SetMatchFilter(const QString& column, std::optional<int> value)
{
    FilterColumn = column;
    FilterValue = value;
}

void TRepositoryForm::SetReadOnly(bool readOnly) { ReadOnly = readOnly; }

int TRepositoryForm::RecordCount() const { return Table ? Table->rowCount() : 0; }

int TRepositoryForm::CurrentID() const
{
    if (!Table)
        return 0;
    // Gives 0 when no row is current.
    return Table->IdAt(ListView->currentIndex().row());
}

QString TRepositoryForm::CurrentName() const
{
    const int row = Table ? ListView->currentIndex().row() : -1;
    // Without a model the row is -1, so this returns before Table is used.
    if (row < 0 || row >= Table->rowCount())
        return QString();
    return Table->index(row, 1).data().toString();
}

bool TRepositoryForm::MoveTo(int id)
{
    const int row = Table ? Table->RowOf(id) : -1;
    if (row < 0)
        return false;
    ListView->setCurrentIndex(Table->index(row, 1));
    currentChanged();
    return true;
}

void TRepositoryForm::currentChanged()
{
    const int id = CurrentID();
    // Signals only when the current ID really changes.
    if (id == LastCurrent)
        return;
    LastCurrent = id;
    CurrentRecordChanged(id);
}

void TRepositoryForm::updateEnabled()
{
    // Insert needs only a writable model. Delete and Edit also need at least one record, and
    // Refresh needs only the model.
    const bool any = RecordCount() > 0;
    ListView->setEnabled(any);
    const bool writable = Table && !Table->IsReadOnly();
    Buttons[nbInsert]->setEnabled(writable);
    Buttons[nbDelete]->setEnabled(writable && any);
    Buttons[nbEdit]->setEnabled(writable && any);
    Buttons[nbRefresh]->setEnabled(Table != nullptr);
}

void TRepositoryForm::DeleteClicked()
{
    // Refresh then makes current the row now at the deleted record's position, clamped to the
    // list.
    DeleteRecord(CurrentID());
    Refresh();
}

// Adds the TypeID column only when a type is given. Returns the new row's ID, or 0 when the
// database is closed or the insert fails (reported).
int TRepositoryForm::InsertRecord(const QString& name, std::optional<int> typeID, const QByteArray& blob)
{
    if (!Db.isOpen())
        return 0;
    QSqlQuery q(Db);
    q.prepare(typeID ? QStringLiteral("INSERT INTO %1 (Name, TypeID, %2) VALUES (?, ?, ?)")
                           .arg(quoted(QString::fromLatin1(Kind.Table)), quoted(QString::fromLatin1(Kind.BlobField)))
                     : QStringLiteral("INSERT INTO %1 (Name, %2) VALUES (?, ?)")
                           .arg(quoted(QString::fromLatin1(Kind.Table)), quoted(QString::fromLatin1(Kind.BlobField))));
    q.addBindValue(name);
    if (typeID)
        q.addBindValue(*typeID);
    // A null array would store NULL; the blob of an empty stream is 0 bytes.
    q.addBindValue(blob.isNull() ? QByteArray("") : blob);
    if (!q.exec()) {
        ReportFailure(q.lastError().text());
        return 0;
    }
    return q.lastInsertId().toInt();
}

bool TRepositoryForm::WriteBlob(int id, const QByteArray& blob)
{
    if (!Db.isOpen() || id == 0)
        return false;
    QSqlQuery q(Db);
    q.prepare(QStringLiteral("UPDATE %1 SET %2 = ? WHERE ID = ?")
                  .arg(quoted(QString::fromLatin1(Kind.Table)), quoted(QString::fromLatin1(Kind.BlobField))));
    q.addBindValue(blob.isNull() ? QByteArray("") : blob);
    q.addBindValue(id);
    if (!q.exec()) {
        ReportFailure(q.lastError().text());
        return false;
    }
    return true;
}

bool TRepositoryForm::DeleteRecord(int id)
{
    if (!Db.isOpen() || id == 0)
        return false;
    QSqlQuery q(Db);
    q.prepare(QStringLiteral("DELETE FROM %1 WHERE ID = ?").arg(quoted(QString::fromLatin1(Kind.Table))));
    q.addBindValue(id);
    if (!q.exec()) {
        ReportFailure(q.lastError().text());
        return false;
    }
    return true;
}

// SQLite returns the length every time but returns the blob only when it is at most largest, so an
// oversized blob is never fetched. A NULL blob has length 0. If the row has gone, the result is
// true with no data.
bool TRepositoryForm::ReadBlob(int id, qint64 largest, QByteArray& blob, qint64& length)
{
    blob.clear();
    length = 0;
    if (!Db.isOpen() || id == 0)
        return false;
    const QString field = quoted(QString::fromLatin1(Kind.BlobField));
    QSqlQuery q(Db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT length(%1), CASE WHEN length(%1) <= ? THEN %1 END FROM %2 WHERE ID = ?")
                  .arg(field, quoted(QString::fromLatin1(Kind.Table))));
    q.addBindValue(largest);
    q.addBindValue(id);
    if (!q.exec()) {
        ReportFailure(q.lastError().text());
        return false;
    }
    if (!q.next())
        return true;  // gone meanwhile: no data
    length = q.value(0).isNull() ? 0 : q.value(0).toLongLong();
    // Returns false with the length set, which FetchBlob uses to tell "too large" from other
    // failures.
    if (length > largest)
        return false;
    blob = q.value(1).toByteArray();
    return true;
}

// Column names come from the pairs, and values are bound in the same order. An empty list inserts
// nothing and returns 0.
int TRepositoryForm::InsertValues(const TColumnValues& values)
{
    if (!Db.isOpen() || values.empty())
        return 0;
    QStringList columns;
    QStringList marks;
    for (const auto& value : values) {
        columns << quoted(QString::fromLatin1(value.first));
        marks << QStringLiteral("?");
    }
    QSqlQuery q(Db);
    q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(quoted(QString::fromLatin1(Kind.Table)), columns.join(QStringLiteral(", ")),
                       marks.join(QStringLiteral(", "))));
    for (const auto& value : values)
        q.addBindValue(value.second);
    if (!q.exec()) {
        ReportFailure(q.lastError().text());
        return 0;
    }
    return q.lastInsertId().toInt();
}

// Every pair becomes "column = ?", and the ID is bound last to match the WHERE clause.
bool TRepositoryForm::UpdateValues(int id, const TColumnValues& values)
{
    if (!Db.isOpen() || id == 0 || values.empty())
        return false;
    QStringList sets;
    for (const auto& value : values)
        sets << quoted(QString::fromLatin1(value.first)) + QStringLiteral(" = ?");
    QSqlQuery q(Db);
    q.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE ID = ?")
                  .arg(quoted(QString::fromLatin1(Kind.Table)), sets.join(QStringLiteral(", "))));
    for (const auto& value : values)
        q.addBindValue(value.second);
    q.addBindValue(id);
    if (!q.exec()) {
        ReportFailure(q.lastError().text());
        return false;
    }
    return true;
}

// With no records, beeps, shows the given text and returns 0 without opening the dialog. Otherwise
// returns the current ID after OK, or 0 after Cancel.
int TRepositoryForm::ChooseRecord(const char* nothingSavedText)
{
    if (RecordCount() == 0) {
        kvBeep();
        kvShowMessage(QString::fromLatin1(nothingSavedText));
        return 0;
    }
    if (kvExecModal(this) != QDialog::Accepted)
        return 0;
    return CurrentID();
}

// ReadBlob sets the length before refusing an oversized blob, so a length above largest means
// TooLarge. Every other false means Failed.
TRepositoryForm::TFetch TRepositoryForm::FetchBlob(int id, qint64 largest, QByteArray& blob)
{
    qint64 length = 0;
    if (ReadBlob(id, largest, blob, length))
        return TFetch::Fetched;
    return length > largest ? TFetch::TooLarge : TFetch::Failed;
}

void TRepositoryForm::ReportDamaged(int id, const QString& consequence)
{
    // The name comes from the current row of the list.
    kvShowMessage(QStringLiteral("The %1 \"%2\" (%3) of the database \"%4\" holds damaged data; %5.")
                      .arg(QString::fromLatin1(Kind.Noun), CurrentName())
                      .arg(id)
                      .arg(DataFileName(Kind.File), consequence));
}

// The lowest byte is red. For example, 0x0000FF gives red 255, and 0xFF0000 gives blue 255.
QColor ColourFromBGR(uint32_t value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }

bool IsBlackKey(int pitch)
{
    // Adding 12 before the second % maps negative pitches into 0 to 11. For example, -2 gives 10,
    // which counts as a black key.
    switch (((pitch % 12) + 12) % 12) {
    case 1:
    case 3:
    case 6:
    case 8:
    case 10:
        return true;
    default:
        return false;
    }
}

// Climbs to the top-most object and reads that object's attribute as an int. A null object gives
// 0.
int CompositionAttribute(TAbstrMusicObject* object, const char* name)
{
    while (object && object->GetParent())
        object = object->GetParent();
    QVariant value;
    if (object)
        object->GetAttributeValue(QString::fromLatin1(name), value);
    return value.toInt();
}
