// The attractor library of the attractor forms: the named attractors of one
// kind kept in a table of the algorithm database, a list of their names
// with a small navigator (save, delete, store over, refresh). Moving to a
// record loads it into the algorithm's attractor once the list has found
// its place; an attractor never stored stays as it is until the user moves.
#pragma once

#include <QWidget>

#include "kvexport.h"

class QSortFilterProxyModel;
class QSqlTableModel;
class QTableView;
class QToolButton;
class TKVAttractorAlgo;

class KV_API TAttractorLibrary : public QWidget {
    Q_OBJECT
public:
    // The list shows no more records than this.
    static constexpr int kMaxRecords = 25;

    TAttractorLibrary(TKVAttractorAlgo* algo, const QString& tableName, QWidget* parent = nullptr);
    ~TAttractorLibrary() override;

    // Opens the table through the database connection and finds the record
    // the attractor was stored in or loaded from. Without a database the
    // list stays disabled.
    void Open();
    void Close();

    // Names edited in place, the record indicator and the selection shown.
    void SetListEditing(bool on);
    bool GetListEditing() const { return ListEditing; }
    void SetLoadOnScroll(bool on) { LoadOnScroll = on; }
    bool GetLoadOnScroll() const { return LoadOnScroll; }

    QTableView* List() const { return ListView; }
    QSqlTableModel* Table() const { return Model; }

    // The navigator's commands.
    void SaveNew();
    void DeleteCurrent();
    void SaveOverCurrent();
    void Refresh();

signals:
    // The list moved to another record (loaded or not): the display is drawn
    // again.
    void Moved();

private:
    void Moving(int row);
    // The record's ID at a row of the list, -1 for none.
    int RecordID(int row) const;
    int FindRow(int id) const;
    // Makes a row current without it counting as the user's move.
    void PlaceAt(int row);
    void Posted(int id);
    QByteArray AttractorBlock() const;
    void EditorClosed();

    TKVAttractorAlgo* Algo;
    QString TableName;
    QSqlTableModel* Model = nullptr;
    QSortFilterProxyModel* FirstRecords;
    QTableView* ListView;
    QToolButton* Buttons[4];
    bool LoadOnScroll = false;
    bool ListEditing = true;
    bool Placing = false;
    bool Closing = false;
};
