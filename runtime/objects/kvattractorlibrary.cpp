// The attractor library: see kvattractorlibrary.h.
#include "kvattractorlibrary.h"

#include <QAbstractItemDelegate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>
#include <mutex>

#include "abstrdbconnect.h"
#include "abstrfactory.h"
#include "attractor.h"
#include "bytestream.h"
#include "kvattractoralgo.h"
#include "kvmessages.h"
#include "kvparameters.h"
#include "toolpictures.h"

namespace {

// Every field name below must exist in the table; Open checks all three before using the model,
// and the SQL of SaveNew, SaveOverCurrent and DeleteCurrent is built from them.
const char* const kIDField = "ID";
const char* const kNameField = "CodeName";
const char* const kDataField = "AttData";
const char* const kDeleteQuestion = "Delete record?";

// The first records of the table only.
class TFirstRecords : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    // Rows are filtered by their position in the source model, not by content. Because Open sorts
    // by ID ascending, the list keeps the lowest IDs: with 30 records, source rows 25 to 29 are
    // hidden.
    bool filterAcceptsRow(int sourceRow, const QModelIndex&) const override
    {
        return sourceRow < TAttractorLibrary::kMaxRecords;
    }
};

}  // namespace

// The widget is built with every button and the list disabled; only a successful Open enables
// them.
TAttractorLibrary::TAttractorLibrary(TKVAttractorAlgo* algo, const QString& tableName, QWidget* parent)
    : QWidget(parent), Algo(algo), TableName(tableName), FirstRecords(new TFirstRecords(this)),
      ListView(new QTableView(this))
{
    setObjectName(QStringLiteral("AttractorLibrary"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* navigator = new QHBoxLayout;
    navigator->setSpacing(0);
    struct Command {
        const char* face;
        const char* hint;
        const char* name;
        void (TAttractorLibrary::*run)();
        TToolPicture picture;
    };
    // The position of each entry decides its index in Buttons, and each entry joins a button's
    // face, tooltip, object name, icon and slot.
    const Command commands[4] = {
        {"+", "Save attractor", "SaveButton", &TAttractorLibrary::SaveNew, TToolPicture::Insert},
        {"\u2212", "Delete attractor", "DeleteButton", &TAttractorLibrary::DeleteCurrent, TToolPicture::Delete},
        {"\u25B2", "Edit attractor", "EditButton", &TAttractorLibrary::SaveOverCurrent, TToolPicture::Edit},
        {"\u21BB", "Refresh attractor list", "RefreshButton", &TAttractorLibrary::Refresh, TToolPicture::Refresh},
    };
    for (int i = 0; i < 4; ++i) {
        Buttons[i] = new QToolButton(this);
        Buttons[i]->setText(QString::fromUtf8(commands[i].face));
        Buttons[i]->setIcon(kvToolIcon(commands[i].picture));
        Buttons[i]->setToolTip(QLatin1String(commands[i].hint));
        Buttons[i]->setObjectName(QLatin1String(commands[i].name));
        Buttons[i]->setEnabled(false);
        // Each button calls its member function directly, so a click on Refresh runs
        // TAttractorLibrary::Refresh.
        connect(Buttons[i], &QToolButton::clicked, this, commands[i].run);
        navigator->addWidget(Buttons[i]);
    }
    navigator->addStretch();
    layout->addLayout(navigator);
    layout->addWidget(ListView);

    ListView->setObjectName(QStringLiteral("AttractorList"));
    ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView->horizontalHeader()->setStretchLastSection(true);
    // Rows are sized to the font plus 6 pixels, so a 14-pixel font gives 20-pixel rows.
    ListView->verticalHeader()->setDefaultSectionSize(ListView->fontMetrics().height() + 6);
    ListView->setEnabled(false);
    // This call sets the edit triggers, the record indicator and the selection mode. The reselect
    // step inside it does nothing yet, because there is no current index.
    SetListEditing(true);
    // When the delegate closes a name editor, EditorClosed runs and submits any name the user
    // changed.
    connect(ListView->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, &TAttractorLibrary::EditorClosed);
}

TAttractorLibrary::~TAttractorLibrary() = default;

// The model is filled through the reference argument of OpenAlgoData. A null factory, connection
// or model leaves everything disabled.
void TAttractorLibrary::Open()
{
    TAbstrDBConnect* db = TKVParameters::d_factory ? TKVParameters::d_factory->GetDataDBConnection() : nullptr;
    if (!db)
        return;
    QSqlTableModel* model = nullptr;
    db->OpenAlgoData(model, TableName);
    if (!model)
        return;  // the connection has said why
    Model = model;
    // The widget owns the model from here; Close deletes it.
    Model->setParent(this);
    // With manual submit, names edited in place stay in the model until EditorClosed calls
    // submitAll.
    Model->setEditStrategy(QSqlTableModel::OnManualSubmit);
    const int idColumn = Model->record().indexOf(QLatin1String(kIDField));
    const int nameColumn = Model->record().indexOf(QLatin1String(kNameField));
    if (idColumn < 0 || nameColumn < 0 || Model->record().indexOf(QLatin1String(kDataField)) < 0) {
        kvShowMessage(QStringLiteral("The table \"%1\" lacks its fields.").arg(TableName));
        Close();
        return;
    }
    // Sorting by ascending ID decides which records the TFirstRecords filter keeps.
    Model->setSort(idColumn, Qt::AscendingOrder);
    if (!Model->select()) {
        kvShowMessage(Model->lastError().text());
        Close();
        return;
    }
    Model->setHeaderData(nameColumn, Qt::Horizontal, QStringLiteral("Attractor"));
    FirstRecords->setSourceModel(Model);
    ListView->setModel(FirstRecords);
    // Every column except the name column is hidden, so a user sees only names.
    for (int c = 0; c < Model->columnCount(); ++c)
        ListView->setColumnHidden(c, c != nameColumn);
    // This connection is made after setModel, because setModel gives the view a new selection
    // model. The Placing guard keeps rows set by code from loading a record.
    connect(ListView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!Placing)
                    Moving(current.row());
            });
    for (QToolButton* button : Buttons)
        button->setEnabled(true);

    // An empty table leaves the buttons enabled, so SaveNew can still add the first record, but
    // the list stays disabled.
    const bool rows = FirstRecords->rowCount() > 0;
    ListView->setEnabled(rows);
    if (!rows)
        return;
    long codeID = -1;
    {
        // The code ID is read under the algorithm's data lock, as every access to the attractor in
        // this widget is.
        std::lock_guard<std::recursive_mutex> guard(Algo->DataLock());
        codeID = Algo->GetAttractor() ? Algo->GetAttractor()->GetCodeID() : -1;
    }
    // If the attractor was never stored, or its record is outside the first kMaxRecords, the list
    // is placed at row 0. Editing is then turned off, so no selection or indicator suggests that
    // row 0 is the attractor.
    const int found = codeID >= 0 ? FindRow(int(codeID)) : -1;
    PlaceAt(found >= 0 ? found : 0);
    if (found < 0)
        SetListEditing(false);
    // The list stands at the attractor's record, or at the first when the
    // attractor was never stored; either way the attractor stays as it is
    // and the user's first move to a record loads that record.
    LoadOnScroll = true;
}

void TAttractorLibrary::Close()
{
    // A name still being edited when the form goes is dropped, not posted.
    Closing = true;
    // The view is detached before the proxy and the model, so it never refers to a deleted model.
    // Detaching it closes any open editor, which reaches EditorClosed while Closing is still true.
    ListView->setModel(nullptr);
    FirstRecords->setSourceModel(nullptr);
    delete Model;
    Model = nullptr;
    ListView->setEnabled(false);
    for (QToolButton* button : Buttons)
        button->setEnabled(false);
    Closing = false;
}

// Turning editing on allows name edits by double click, edit key or any key, shows the record
// indicator and allows a single selection. Turning it off removes all three. When turned on, the
// current row is selected again, so it is shown highlighted.
void TAttractorLibrary::SetListEditing(bool on)
{
    ListEditing = on;
    ListView->setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                       QAbstractItemView::AnyKeyPressed
                                 : QAbstractItemView::NoEditTriggers);
    ListView->verticalHeader()->setVisible(on);
    ListView->setSelectionMode(on ? QAbstractItemView::SingleSelection : QAbstractItemView::NoSelection);
    if (on && ListView->selectionModel() && ListView->currentIndex().isValid())
        ListView->selectionModel()->select(ListView->currentIndex(),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// The proxy row is mapped to its source row before the ID is read. An ID that does not convert to
// a number gives -1, the same as an out-of-range row.
int TAttractorLibrary::RecordID(int row) const
{
    if (!Model || row < 0 || row >= FirstRecords->rowCount())
        return -1;
    const int source = FirstRecords->mapToSource(FirstRecords->index(row, 0)).row();
    bool number = false;
    const int id = Model->record(source).value(QLatin1String(kIDField)).toInt(&number);
    return number ? id : -1;
}

int TAttractorLibrary::FindRow(int id) const
{
    // This is a linear scan over the visible rows only, so a record beyond kMaxRecords gives -1.
    for (int row = 0; row < FirstRecords->rowCount(); ++row)
        if (RecordID(row) == id)
            return row;
    return -1;
}

void TAttractorLibrary::PlaceAt(int row)
{
    // An invalid row, such as -1 from FindRow, is ignored without moving the list.
    if (!Model || row < 0 || row >= FirstRecords->rowCount())
        return;
    // Placing makes the currentRowChanged handler skip Moving, so this placement loads nothing.
    Placing = true;
    const int nameColumn = Model->record().indexOf(QLatin1String(kNameField));
    // The current cell is set in the name column, so an edit key edits the name.
    ListView->setCurrentIndex(FirstRecords->index(row, nameColumn));
    Placing = false;
}

// Moving handles a move by the user. If the row has no ID, nothing is loaded and Moved is not
// emitted.
void TAttractorLibrary::Moving(int row)
{
    const int id = RecordID(row);
    if (id < 0)
        return;
    if (LoadOnScroll) {
        const int source = FirstRecords->mapToSource(FirstRecords->index(row, 0)).row();
        const QByteArray block = Model->record(source).value(QLatin1String(kDataField)).toByteArray();
        try {
            // The guard lives inside the try block, so the data lock is already released when
            // kvShowMessage reports a damaged record.
            std::lock_guard<std::recursive_mutex> guard(Algo->DataLock());
            if (TAttractor* attractor = Algo->GetAttractor()) {
                KVByteReader reader(block);
                attractor->LoadFromStream(reader);
                attractor->SetCodeID(id);
            }
            // A successful load turns editing back on after Open turned it off for an attractor
            // that was never stored.
            SetListEditing(true);
        } catch (const std::exception& e) {
            // A damaged record leaves the attractor as it was.
            kvShowMessage(QString::fromUtf8(e.what()));
        }
    }
    // The flag is set whether or not this move loaded, so every later move loads.
    LoadOnScroll = true;
    emit Moved();
}

QByteArray TAttractorLibrary::AttractorBlock() const
{
    // With no attractor, the writer's data is returned with nothing written to it.
    std::lock_guard<std::recursive_mutex> guard(Algo->DataLock());
    KVByteWriter writer;
    if (TAttractor* attractor = Algo->GetAttractor())
        attractor->SaveToStream(writer);
    return writer.Data();
}

// Posted runs after an insert, update or submit. It links the attractor to the record, reloads the
// list and places it at the record. A record outside the first kMaxRecords leaves the list at the
// place Refresh chose.
void TAttractorLibrary::Posted(int id)
{
    {
        std::lock_guard<std::recursive_mutex> guard(Algo->DataLock());
        if (TAttractor* attractor = Algo->GetAttractor())
            attractor->SetCodeID(id);
    }
    Refresh();
    PlaceAt(FindRow(id));
}

void TAttractorLibrary::SaveNew()
{
    if (!Model)
        return;
    QString name;
    {
        std::lock_guard<std::recursive_mutex> guard(Algo->DataLock());
        if (Algo->GetAttractor())
            name = Algo->GetAttractor()->GetName();
    }
    // Only the table name is spliced into the SQL text, escaped by the driver. The field names are
    // constants, and the values are bound.
    const QString table = Model->database().driver()->escapeIdentifier(Model->tableName(), QSqlDriver::TableName);
    QSqlQuery insert(Model->database());
    insert.prepare(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)")
                       .arg(table, QLatin1String(kNameField), QLatin1String(kDataField)));
    insert.addBindValue(name);
    insert.addBindValue(AttractorBlock());
    if (!insert.exec()) {
        kvShowMessage(insert.lastError().text());
        return;
    }
    Posted(insert.lastInsertId().toInt());
}

// Only the data column is rewritten; the record keeps its stored name.
void TAttractorLibrary::SaveOverCurrent()
{
    const int id = RecordID(ListView->currentIndex().row());
    if (id < 0)
        return;
    const QString table = Model->database().driver()->escapeIdentifier(Model->tableName(), QSqlDriver::TableName);
    QSqlQuery update(Model->database());
    update.prepare(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                       .arg(table, QLatin1String(kDataField), QLatin1String(kIDField)));
    update.addBindValue(AttractorBlock());
    update.addBindValue(id);
    if (!update.exec()) {
        kvShowMessage(update.lastError().text());
        return;
    }
    Posted(id);
}

void TAttractorLibrary::DeleteCurrent()
{
    const int row = ListView->currentIndex().row();
    const int id = RecordID(row);
    // kvAsk gives the index of the chosen answer, so 0 means OK. A row without an ID asks nothing.
    if (id < 0 || kvAsk(QLatin1String(kDeleteQuestion), {QStringLiteral("OK"), QStringLiteral("Cancel")}) != 0)
        return;
    const QString table = Model->database().driver()->escapeIdentifier(Model->tableName(), QSqlDriver::TableName);
    QSqlQuery remove(Model->database());
    remove.prepare(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(table, QLatin1String(kIDField)));
    remove.addBindValue(id);
    if (!remove.exec()) {
        kvShowMessage(remove.lastError().text());
        return;
    }
    Refresh();
    // The list stays at the same row, or at the new last row. Deleting row 4 of 5 leaves 4 rows,
    // so the list moves to min(4, 3) = 3. With no rows left, -1 is ignored.
    PlaceAt(std::min(row, FirstRecords->rowCount() - 1));
}

void TAttractorLibrary::Refresh()
{
    if (!Model)
        return;
    // The ID and the row are read before select resets the view.
    const int id = RecordID(ListView->currentIndex().row());
    const int row = ListView->currentIndex().row();
    // select resets the model and can move the current row; Placing keeps that move from loading a
    // record.
    Placing = true;
    const bool selected = Model->select();
    Placing = false;
    if (!selected)
        kvShowMessage(Model->lastError().text());
    ListView->setEnabled(FirstRecords->rowCount() > 0);
    const int found = FindRow(id);
    // The list goes back to the same record if it is still there. Otherwise it goes to the old
    // row, clamped: no current row (-1) gives row 0, and an empty list gives -1, which PlaceAt
    // ignores.
    PlaceAt(found >= 0 ? found : std::min(std::max(row, 0), FirstRecords->rowCount() - 1));
    // The list has found its place again: the next move loads.
    LoadOnScroll = true;
}

void TAttractorLibrary::EditorClosed()
{
    // The model is dirty only if an in-place name edit changed it. Closing means the edit is being
    // dropped.
    if (Closing || !Model || !Model->isDirty())
        return;
    // The ID is taken before submitAll, because on success submitAll selects the model again and
    // resets the current index.
    const int id = RecordID(ListView->currentIndex().row());
    if (!Model->submitAll()) {
        kvShowMessage(Model->lastError().text());
        // revertAll removes the failed edit from the model, so the list shows the stored name
        // again.
        Model->revertAll();
        return;
    }
    Posted(id);
}
