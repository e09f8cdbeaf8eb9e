// The editor of one rhythm event: its name and its lengths as a two-row
// grid, each length a run of marked cells, consecutive lengths alternating
// rows. Not modal. The grid shows the event's lengths whole, however long;
// every way of closing ("Ok", Enter, Escape, the close box, Alt+F4) keeps the
// name and the grid alike, and the lengths change only when the user changed
// the grid. When the event goes (deleted, replaced by a read block, or freed
// with its object) the form goes with it unstored.
#pragma once

#include <QWidget>
#include <cstdint>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QSlider;
class TAttackGridView;

namespace kvrhythm {

class TAlgoParms;
struct TRhythm;

extern const char* const kAboutText;

class TAlgoParmsForm : public QWidget {
    Q_OBJECT
public:
    TAlgoParmsForm(TAlgoParms* parms, TRhythm* event);

    // The event's lengths laid out on the grid, the bar at their total.
    void LoadGrid();
    // The grid's run lengths into the event, when the user changed the grid;
    // answers whether the event changed.
    bool StoreGrid();

    QLineEdit* Edit1;
    QSlider* LengthBar;
    QLabel* LengthLabel;
    TAttackGridView* StringGrid;
    QAction* Clear1;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void LengthBarChange(int position);
    void Clear1Click();

    TAlgoParms* Parms;
    TRhythm* Event;
    std::vector<int16_t> Shown;  // the grid's run lengths as it was laid out
};

}  // namespace kvrhythm
