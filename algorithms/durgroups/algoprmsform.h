// The editors of one attack event. The pattern kinds show the event's
// pattern whole as the two-row grid, with a length bar, and store the grid
// into the event when the form closes, if the user changed it; the count kinds show the range of
// "Attack Count" on the range control and write each change into the event
// and the group's variable record at once. Both write the multiplier as its
// bar moves and switch the option "No Note Generation between events".
// Every write takes the group's lock: a run may be reading the same event.
#pragma once

#include <QDialog>
#include <cstdint>
#include <vector>

class QAction;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QSlider;
class QVBoxLayout;
class TAttackGridView;
class TDataRange;

namespace kvdurgroups {

class TAttackEventAlgo;
struct TAttackEvent;

// What the two editors share: caption and size, the "Attacks Multiplier"
// bar, the menus and "Ok".
class TAlgoParmsForm : public QDialog {
    Q_OBJECT
public:
    TAlgoParmsForm(TAttackEventAlgo& group, TAttackEvent& event, QWidget* parent = nullptr);

    // Loads the controls from the event and the group.
    virtual void FormShow();

protected:
    void showEvent(QShowEvent* event) override;

    TAttackEventAlgo& Group;
    TAttackEvent& Event;
    QHBoxLayout* Panel1;  // the bars
    QVBoxLayout* Body;    // between the bars and "Ok"
    QSlider* MultiplierBar;
    QLabel* MultiplierLabel;
    QAction* NoGeneration;
    QPushButton* BitBtn1;

private:
    void MultiplierBarChange(int position);
    void NoGenerationClick(bool checked);
};

class TPatternParmsForm : public TAlgoParmsForm {
    Q_OBJECT
public:
    TPatternParmsForm(TAttackEventAlgo& group, TAttackEvent& event, QWidget* parent = nullptr);

    void FormShow() override;
    // However the form closes, the grid becomes the event's pattern when
    // the user changed it.
    void done(int result) override;

private:
    void LengthBarChange(int position);

    QSlider* LengthBar;
    QLabel* LengthLabel;
    TAttackGridView* StringGrid;
    QScrollArea* GridArea;
    std::vector<int16_t> Shown;  // the grid's run lengths as it was laid out
};

class TCountParmsForm : public TAlgoParmsForm {
    Q_OBJECT
public:
    TCountParmsForm(TAttackEventAlgo& group, TAttackEvent& event, QWidget* parent = nullptr);

    void FormShow() override;

private:
    void DataRange1RangeChange();
    void DataRange1StartChange();

    TDataRange* DataRange1;
};

// Runs the editor that fits the group's layout modally on the event.
void kvShowAttackEventEditor(const TAttackEventAlgo& group, TAttackEvent& event);

}  // namespace kvdurgroups
