// The letter scan's editor: the mapping table (switch, value and rewrite
// string per character), the text, the control-variable selection, commands
// that fill the table and the text by rule or at random, and the rewriting
// of the text. Made once per object and hidden when closed. Not modal, so
// each edit of the text or the table is the object's as it is made (a Save
// with the form open writes it, closing the project asks) and starts a
// transfer that turns the text into the value list; a text and table
// brought back to what the form showed give back the stored text and values
// exactly, and a visit without a change writes nothing.
#pragma once

#include <QThread>
#include <QWidget>
#include <memory>

#include "algoparms.h"

class QAction;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace kvletterscan {

// Turns a copy of the text and the table into the object's value list, and
// swaps it in whole unless told to stop first.
class TTransferThread : public QThread {
    Q_OBJECT
public:
    TTransferThread(TAlgoParms* algo, const QString& text, const TMappingTable& rows);

protected:
    void run() override;

private:
    TAlgoParms* Algo;
    const QString Text;
    const TMappingTable Rows;
};

class TAlgoParmsForm : public QWidget {
    Q_OBJECT
public:
    enum { ChrColumn, SwitchColumn, ValueColumn, RewriteColumn };

    explicit TAlgoParmsForm(TAlgoParms* algo);
    // Stops a running transfer and waits for it.
    ~TAlgoParmsForm() override;

    QTabWidget* Pages() const { return PageControl; }
    QListWidget* VariableList() const { return UseList; }
    QTableWidget* Grid() const { return MappingGrid; }
    QPlainTextEdit* TextEditor() const { return RichEdit; }
    QPushButton* RewriteButton() const { return BitBtn1; }
    QAction* RewriteItem() const { return RewriteText; }
    // The menu item with that caption.
    QAction* Item(const QString& caption) const;
    TTransferThread* Transfer() const { return TransferThread.get(); }

    // The text a value cell keeps after an edit.
    static QString EditedValue(const QString& typed);

    void Rewrite();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    void FillGrid();
    void ShowRow(int row);
    void CellPressed(int row, int column);
    void CellEdited(int row, int column);
    // Applies `change` to every row and shows the table again.
    template <class F>
    void ChangeRows(F change);
    void SetAscending(bool byCode, bool ascending);
    void RandomRewrites(const char* pattern);
    QString RandomCharacters(int count) const;
    void LoadText();
    void SaveText();
    // The text into the object and a new transfer, or the stored text and
    // values when the text and table are as shown.
    void Apply();
    // Keeps the box's text from what one change replaced.
    void Follow(int position, int removed, int added);
    void FollowBox();
    void LeaveBox();
    // BoxText from the box, whole; the object no longer follows.
    void TakeBoxText();
    bool Following() const;
    void StopTransfer();

    TAlgoParms* Algo;
    QTabWidget* PageControl;
    QListWidget* UseList;
    QTableWidget* MappingGrid;
    QPlainTextEdit* RichEdit;
    QPushButton* OkBtn;
    QPushButton* BitBtn1;
    QAction* RewriteText = nullptr;
    bool Filling = false;
    bool Loading = false;    // the stored text being shown
    QString ShownText;       // the text and table as the form showed them
    TMappingTable ShownRows;
    QString HeldText;        // the object's text and values when shown
    std::vector<float> HeldValues;
    uint32_t HeldValuesVersion = 0; // the object's values were HeldValues at this version
    // What the box's toPlainText() gives, kept by Follow: BoxText, or while
    // ObjectFollowsBox the object's text (stored as it is) with LastChange.
    QString BoxText;
    bool BoxTextAsIs = true; // BoxText is stored as it is
    bool ObjectFollowsBox = false;
    int FollowedVersion = 0; // the object's text version the form left
    bool HeldIsShown = true; // the stored text is the text shown
    struct {
        bool Valid = false;
        int Position = 0;
        int Removed = 0;
        QString Piece;
    } LastChange;            // what Follow replaced last, as Apply finds it
    std::unique_ptr<TTransferThread> TransferThread;
};

}  // namespace kvletterscan
