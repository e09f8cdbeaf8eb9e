// The editor of one rhythm event: its name and its lengths as a two-row
// grid, each length a run of marked cells, consecutive lengths alternating
// rows. Not modal. "Ok" (and Enter) stores the grid and closes; any other
// close (the close box, Escape) keeps the name but not the grid. When the event goes (deleted, replaced by a
// read block, or freed with its object) the form goes with it unstored.
#pragma once

#include <QWidget>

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
    // The grid's run lengths into the event.
    void StoreGrid();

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
};

}  // namespace kvrhythm
