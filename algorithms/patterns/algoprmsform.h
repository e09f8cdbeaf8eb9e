// The editor of one pattern event of the pattern generator and of the
// bass-relative pattern generator: name, colour, the grid of cells with its
// reference column, its length and pitch range, presets kept in the
// composition database, the option "No Generation between events", and an
// audition that plays the grid column by column while its button is held.
// Every change reaches the event at once, through the object's ChangeEvent.
#pragma once

#include <QAbstractScrollArea>
#include <QDialog>
#include <functional>

#include "kvalgoform.h"
#include "kvoutputcheck.h"

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimer;
class TAbstrIOController;

namespace kvpatterns {

class TAlgoParms;
struct TRhythm;

constexpr const char* kFreeAboutText = "Free Pattern Generator v5.0";
constexpr const char* kBassRelativeAboutText = "Bass-relative Pattern Generator v5.0";

// A draw grid of rows × columns cells whose column 0 stays in place while
// the others scroll; a set cell is an ellipse. A left click on a cell is
// handed to OnCellPressed.
class TPatternGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    TPatternGrid(QWidget* parent = nullptr);

    void SetSize(int rows, int columns);
    int Rows() const { return RowCount; }
    int Columns() const { return ColumnCount; }
    // Where a cell shows in the viewport now (scrolled); empty when hidden.
    QRect CellRect(int row, int column) const;
    // Whether a cell is set; the form reads the event.
    std::function<bool(int row, int column)> IsSet;
    std::function<void(int row, int column)> OnCellPressed;

    static constexpr int kCellWidth = 24;
    static constexpr int kCellHeight = 14;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void UpdateScrollBars();
    int RowCount = 0;
    int ColumnCount = 0;
};

class TAlgoParmsForm : public QDialog {
    Q_OBJECT
public:
    TAlgoParmsForm(TAlgoParms& parms, TRhythm& event, QWidget* parent = nullptr);
    ~TAlgoParmsForm() override;

    // What showing does (also after Reset and, for the pattern generator,
    // Load): the controller, name, colour, option, and the grid and bars
    // from the event.
    void FormShow();
    // One audition step, each 200 ms while the button is held.
    void TimerTimer();
    // Stores the name and ends a running audition whatever way the form
    // closes.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool IsBassRelative() const;
    int FirstPlayedColumn() const;
    void ShowSize();
    void ResizeEventToGrid();
    void GridCellPressed(int row, int column);
    void LengthBarChange(int position);
    void RangeBarChange(int position);
    void NewClick();
    void ClearClick();
    void RandomizeClick();
    void LoadClick();
    void SaveClick();
    void PreviewPressed();
    void PreviewReleased();
    void PreviewClicked();
    void SendColumn(int column, int velocity);
    void StopAudition();

    TAlgoParms& Parms;
    TRhythm& Event;
    TAbstrIOController* Controller = nullptr;
    TKVOutputCheck Output;
    int AuditionColumn = 0;

    QLineEdit* txtName;
    kvplugin::TColorPanel* ColorBox;
    TPatternGrid* Grid;
    QSlider* LengthBar;
    QLabel* LengthLabel;
    QSlider* RangeBar;
    QLabel* RangeLabel;
    QPushButton* PreviewBtn;
    QTimer* Timer;
    QAction* NoGeneration;
};

// Opens the form modally for one event and answers its modal result: what
// the two generator kinds' EditTMEvent does.
int kvRunPatternEditor(TAlgoParms& parms, TRhythm& event);

}  // namespace kvpatterns
