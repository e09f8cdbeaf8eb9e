// The editor of one rhythm event: its name and its lengths as a two-row
// grid, each length a run of marked cells, consecutive lengths alternating
// rows. Not modal, so each edit reaches the event as it is made: the
// composition is marked at once, a Save with the form open saves what it
// shows, and closing the project cannot drop an edit. The grid shows the
// event's lengths whole, however long; the lengths change only while the
// grid differs from what the event held when the form opened, so an edit
// undone gives the stored lengths back exactly. Every way of closing ("Ok",
// Enter, Escape, the close box, Alt+F4) leaves the same result. When the
// event goes (deleted, replaced by a read block, or freed with its object)
// the form goes with it.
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
    // The grid's run lengths into the event while the grid differs from the
    // one laid out, else the lengths the event held then; answers whether
    // the event changed.
    bool StoreGrid();
    // The name and the grid into the event, marking the composition changed
    // when the event changed.
    void Apply();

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
    std::vector<int16_t> Held;   // the event's lengths when the grid was laid out
    std::vector<int16_t> Shown;  // the grid's run lengths as it was laid out
};

}  // namespace kvrhythm
