// The editor of one arpeggio span ("Arpeggiator", captioned with the span's
// name): its grid (a set cell per column: the harmony step of that note), the
// pitch source, direction, length, range, start offsets and note lengths,
// the options menu, patterns saved to and loaded from the database, and an
// audition of the grid while its button is held. Modal; every change is in
// the span at once, under the group's lock; closing rebuilds the group's
// pattern so a change to the running span takes effect.
#pragma once

#include <QDialog>
#include <QWidget>
#include <functional>

#include "kvoutputcheck.h"

class QAction;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimer;
class TAbstrIOController;

namespace kvplugin {
class TColorPanel;
}

namespace kvarpeggio {

class TAlgoParms;
struct TRhythm;

// The draw grid: cells of 30 × 14 pixels with one-pixel lines between;
// column 0 in navy, the others in yellow, a set cell as a filled ellipse.
class TArpGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCellWidth = 30;
    static constexpr int kCellHeight = 14;

    explicit TArpGrid(QWidget* parent = nullptr);
    int RowCount() const { return Rows; }
    int ColumnCount() const { return Columns; }
    void SetSize(int rows, int columns);
    QRect CellRect(int row, int column) const;
    std::function<bool(int row, int column)> IsSet;

signals:
    void CellPressed(int row, int column, Qt::MouseButton button);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int Rows = 8;
    int Columns = 8;
};

class TAlgoParmsForm : public QDialog {
    Q_OBJECT
public:
    TAlgoParmsForm(TAlgoParms& algo, TRhythm& event, QWidget* parent = nullptr);

    // What showing does, also after Reset and Load.
    void FormShow();
    int GetAuditionStep() const { return AuditionStep; }

    QLineEdit* EventName;
    kvplugin::TColorPanel* EventColor;
    QButtonGroup* PitchSource;
    TArpGrid* Grid;
    QButtonGroup* Direction;
    QSlider* LengthBar;
    QLabel* LengthLabel;
    QSlider* RangeBar;
    QLabel* RangeLabel;
    QSlider* DurBar;
    QLabel* DurLb;
    QSlider* RatioBar;
    QLabel* RatioLb;
    QPushButton* BitBtn1;
    QPushButton* PreviewBtn;
    QTimer* Timer;
    QAction* AllowOverlap;
    QAction* EndOption;
    QAction* Offset0;
    QAction* Offset1;
    QAction* Offset2;
    QAction* NoGeneration;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FitGrid();
    bool CellSet(int row, int column) const;
    void GridMouseDown(int row, int column, Qt::MouseButton button);
    void LengthBarChange(int position);
    void RangeBarChange(int position);
    void RatioBarChange(int position);
    void DurBarChange(int position);
    void SetDurRange(int mode);
    void OffsetClick();
    void New1Click();
    void Randomize1Click();
    void Save1Click();
    void Load1Click();
    void TimerTimer();
    void PreviewBtnClick();
    void PreviewBtnMouseUp();
    void SendColumn(int column, int velocity);
    void SendNote(int row, int velocity);

    TAlgoParms& Algo;
    TRhythm& Event;
    TAbstrIOController* AudioController = nullptr;
    TKVOutputCheck Output;
    int AuditionStep = 0;
    int OffsetMode = 0;
};

}  // namespace kvarpeggio
