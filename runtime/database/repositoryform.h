// The frame that every repository window of the composition database shares:
// the records of one table listed by Name over the calling thread's
// connection, a navigator with Insert, Delete, Edit and Refresh, and a strip
// with OK (and Cancel). A window lives for one modal showing through the
// message sink's launcher; the operation that builds it frees it afterwards.
// Every value reaches the database as a bound value; a failure of the data
// layer goes to the message sink and the window stays open.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QDialog>
#include <QSqlDatabase>
#include <QAbstractTableModel>
#include <QVariant>
#include <functional>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "dbschema.h"

class QPushButton;
class QTableView;
class TAbstrMusicObject;
class QToolButton;
class QVBoxLayout;
class TDBConnect;

// What sets one repository apart from another.
struct TRepositoryKind {
    const char* Caption;
    TDataFile File;
    const char* Table;
    const char* BlobField;
    const char* Noun;              // "chord": "Insert chord" ... "Refresh chords list"
    QStringList Columns;           // shown and editable, the first is "Name"
    std::vector<int> ColumnWidths;
    int Width;
    int Height;
    bool HasCancel;
    const char* RefreshHint = nullptr;  // in place of "Refresh <noun>s list"
    QStringList Titles = {};            // the list's titles when they differ from Columns
    int EditableColumns = -1;           // how many columns from the first the user may type in; -1 all
    bool NameRightAligned = false;     // and the other columns centred
};

// The rows of one table (ID first, hidden, then the shown columns) ordered by
// Name; the kind and ID restrictions are bound values. The rows are read
// whole, so no statement holds the file while the window is open. Edits of a
// shown cell are written at once by ID.
class TRepositoryModel : public QAbstractTableModel {
public:
    TRepositoryModel(const QSqlDatabase& db, const QString& table, const QStringList& columns, QObject* parent);

    void SetKind(std::optional<int> typeID) { Kind = typeID; }
    void SetOnlyID(int id) { OnlyID = id; }
    void SetMatch(const QString& column, std::optional<int> value) { MatchColumn = column; MatchValue = value; }
    void SetReadOnly(bool readOnly) { ReadOnly = readOnly; }
    bool IsReadOnly() const { return ReadOnly; }
    void SetTitles(const QStringList& titles, int editableColumns, bool nameRightAligned)
    {
        Titles = titles;
        EditableColumns = editableColumns;
        NameRight = nameRightAligned;
    }
    // Every row, not a first batch; false with the data layer's reason.
    bool Select(QString& error);

    int IdAt(int row) const;
    int RowOf(int id) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Called with the data layer's reason when a cell cannot be written.
    std::function<void(const QString&)> OnWriteFailed;
    // Called after a cell was written, so the owner can refresh.
    std::function<void(int id)> OnWritten;

private:
    QSqlDatabase Db;
    QString Table;
    QStringList Columns;
    QStringList Titles;
    int EditableColumns = -1;
    bool NameRight = false;
    std::optional<int> Kind;
    int OnlyID = 0;
    QString MatchColumn;
    std::optional<int> MatchValue;
    bool ReadOnly = false;
    std::vector<QVariantList> Rows;
};

class TRepositoryForm : public QDialog {
public:
    enum TNavigatorButton { nbInsert, nbDelete, nbEdit, nbRefresh, NavigatorButtonCount };

    TRepositoryForm(const TRepositoryKind& kind, QWidget* owner);
    ~TRepositoryForm() override;

    // Connects and lists the records; false (said through the sink) when the
    // file cannot be used. The first record is current.
    bool OpenTable();
    // Lists the records again; the record `makeCurrent` (or else the current
    // one, when it is still there) is current afterwards.
    bool Refresh(int makeCurrent = 0);

    // What the list shows: the records of one TypeID, of one ID, and
    // whether the list and navigator may change them. Applied by the next
    // OpenTable or Refresh.
    void SetKindFilter(std::optional<int> typeID);
    void SetIDFilter(int id);
    // Only the records whose integer column holds the value (none: all).
    void SetMatchFilter(const QString& column, std::optional<int> value);
    void SetReadOnly(bool readOnly);

    int RecordCount() const;
    int CurrentID() const;  // 0 when there is none
    QString CurrentName() const;
    bool MoveTo(int id);

    QTableView* List() const { return ListView; }
    QToolButton* NavigatorButton(TNavigatorButton button) const { return Buttons[button]; }
    QPushButton* OKButton() const { return OK; }
    QPushButton* CancelButton() const { return Cancel; }
    TRepositoryModel* Model() const { return Table; }

protected:
    // The navigator's actions; Delete has asked the user already.
    virtual void InsertClicked() {}
    virtual void EditClicked() {}
    virtual void DeleteClicked();
    virtual void RefreshClicked() { Refresh(); }
    // After the current record changed (0: none), also after a refresh.
    virtual void CurrentRecordChanged(int id) {}

    // Puts the window's own part (the list panel, or a splitter holding it)
    // above the button strip.
    void SetBody(QWidget* body);
    QWidget* ListPanel() const { return Panel; }

    // Writers and readers by ID, each reporting its own failure.
    int InsertRecord(const QString& name, std::optional<int> typeID, const QByteArray& blob);
    bool WriteBlob(int id, const QByteArray& blob);
    // Columns beside Name and the blob, by their names in the table.
    using TColumnValues = std::vector<std::pair<const char*, QVariant>>;
    int InsertValues(const TColumnValues& values);
    bool UpdateValues(int id, const TColumnValues& values);
    bool DeleteRecord(int id);
    // The blob of a record: false when it cannot be read (reported) or is
    // longer than `largest` (length tells how long; the bytes stay empty).
    bool ReadBlob(int id, qint64 largest, QByteArray& blob, qint64& length);

    // Shows a failure of the data layer through the sink.
    void ReportFailure(const QString& reason);

    // The loaders' choice: without any record the stop beep and the text,
    // and no window; else the window shown, and the ID of the record
    // current at OK (0 when it closed otherwise).
    int ChooseRecord(const char* nothingSavedText);
    enum class TFetch { Fetched, Failed, TooLarge };
    // The record's blob; Failed when the data layer failed (said), TooLarge
    // (not read) when it is longer than `largest`.
    TFetch FetchBlob(int id, qint64 largest, QByteArray& blob);
    // Names the record as holding damaged data, and what follows from it.
    void ReportDamaged(int id, const QString& consequence);

    const TRepositoryKind Kind;
    QSqlDatabase Db;

private:
    // The rows read again under the window's filters; a failure is shown.
    bool selectRows();
    void currentChanged();
    void updateEnabled();

    TRepositoryModel* Table = nullptr;
    QTableView* ListView = nullptr;
    QWidget* Panel = nullptr;
    QVBoxLayout* Layout = nullptr;
    QWidget* Body = nullptr;
    QToolButton* Buttons[NavigatorButtonCount] = {};
    QPushButton* OK = nullptr;
    QPushButton* Cancel = nullptr;
    int LastCurrent = -1;
    bool RefreshAfterEdit = false;
    std::optional<int> FilterKind;
    int FilterID = 0;
    QString FilterColumn;
    std::optional<int> FilterValue;
    bool ReadOnly = false;
};

// The connection the windows use: the process-wide one.
TDBConnect* RepositoryConnection();

// Colours as stored values give them, blue in the low byte.
QColor ColourFromBGR(uint32_t value);
// Whether a pitch (or an interval above a C) falls on a black key.
bool IsBlackKey(int pitch);
// An attribute of the composition that holds the object (its tree's root),
// as an integer; 0 without one.
int CompositionAttribute(TAbstrMusicObject* object, const char* name);
