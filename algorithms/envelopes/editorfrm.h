// The envelope event editor: a grid of the group's targets (rows) by the
// variables they offer (columns), each cell holding at most one envelope of
// the event; the selected envelope is shaped in the frame beside it. Closing,
// by OK or the close box, keeps the name and the envelopes the grid shows.
#pragma once

#include <QDialog>
#include <QTableWidget>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "adsr.h"
#include "groupparms.h"
#include "kvalgoform.h"

class QAction;
class QLineEdit;
class QPushButton;

namespace kvenvelopes {

class TEventEditor : public QDialog {
    Q_OBJECT
public:
    TEventEditor(const TKVGroupParms* algo, TGroupEvent* event, QWidget* parent = nullptr);
    ~TEventEditor() override;

    // The grid's rows and columns and its envelopes, as the form shows them.
    void LayOutGrid();
    void FillGrid();
    // The envelope of a cell, null when it is empty or a header.
    TEnvProps* EnvelopeAt(int row, int column) const;
    const std::vector<int32_t>& GetColumnVariables() const { return ColumnVariables; }
    TEnvProps* GetCurrentEntry() const { return CurrentEntry; }
    const TEnvProps* GetClipboard() const { return Clipboard.get(); }
    // Writes the name and the grid into the event, once.
    void WriteBack();

    QLineEdit* Name;
    QPushButton *AddBtn, *RemoveBtn, *BitBtn1;
    kvplugin::TColorPanel* Shape1;
    QTableWidget* Grid;
    TFrame1* ADSRFrame;
    QAction *CopyItem, *PasteItem, *SetRangeItem, *AbsoluteRangeItem;
    QMenu* Popup;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Escape ends the dialog without a close event: it writes back too.
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SelectCell();
    void Add();
    void Remove();
    void Copy();
    void Paste();
    void SetRangeMode(int16_t mode);
    // A new envelope of the cell's target and variable; null for a header cell
    // or a target without a variable of the column's name.
    std::unique_ptr<TEnvProps> NewEnvelopeFor(int row, int column) const;
    void Place(int row, int column, std::unique_ptr<TEnvProps> envelope);
    void WriteField(TFrameField field, int value);

    const TKVGroupParms* Algo;
    TGroupEvent* Event;
    TEnvProps* CurrentEntry = nullptr;
    std::unique_ptr<TEnvProps> Clipboard;
    std::vector<int32_t> ColumnVariables;
    std::map<std::pair<int, int>, TEnvProps*> Cells;  // the records stay the event's
    bool WrittenBack = false;
    bool Shown = false;
};

}  // namespace kvenvelopes
