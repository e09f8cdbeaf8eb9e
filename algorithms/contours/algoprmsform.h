// The contour editor "Melody Contours": one contour drawn with the mouse on
// a grid of 49 pitch rows and one column per cell, whole-contour tools,
// pattern records in the data database and the grid resolution. Every edit
// reaches the event at once, under the object's lock; closing stores nothing
// further.
#pragma once

#include <QDialog>
#include <QWidget>
#include <functional>
#include <vector>

class QAction;
class QLineEdit;
class QToolButton;

namespace kvplugin {
class TColorPanel;
}

namespace kvcontours {

class TAlgoParms;
struct TRhythm;
class TAlgoParmsForm;

extern const char* const kAboutText;

// The draw grid: cells of ColumnWidth x RowHeight pixels from the top left,
// painted and handled by the form.
class TContourGrid : public QWidget {
    Q_OBJECT
public:
    TContourGrid(TAlgoParmsForm* form, QWidget* parent);

    int ColumnCount() const { return Columns; }
    int RowCount() const { return Rows; }
    int ColumnWidth() const { return ColumnW; }
    int RowHeight() const { return RowH; }
    void SetSize(int rows, int columns);
    // Column width and row height from the client size and the counts.
    void FitCells();
    QRect CellRect(int column, int row) const;
    // The cell under a point; false outside every cell.
    bool CellAt(const QPoint& point, int& column, int& row) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TAlgoParmsForm* Form;
    int Rows = 49;
    int Columns = 64;
    int ColumnW = 4;
    int RowH = 4;
};

class TAlgoParmsForm : public QDialog {
    Q_OBJECT
public:
    TAlgoParmsForm(TAlgoParms* parms, TRhythm* event);

    TContourGrid* Grid() const { return GridView; }
    int GetMode() const { return Mode; }

    // The grid's handlers.
    void GridDrawCell(QPainter& painter, int column, int row, const QRect& rect) const;
    void GridMouseDown(const QPoint& point, Qt::MouseButton button);
    void GridMouseMove(const QPoint& point);
    void GridMouseUp();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void SetMode(int mode, int cursor);
    // Changes the event's cells under the object's lock, then repaints.
    void ChangeCells(const std::function<void(std::vector<int16_t>&)>& change);
    void SetResolution(int columns, bool shrink);
    void Save();
    void Load();

    TAlgoParms* Parms;
    TRhythm* Event;
    int Mode = 1;
    bool Drawing = false;
    int LastCol = -1;
    int LastRow = -1;
    QLineEdit* EventName;
    kvplugin::TColorPanel* EventColor;
    TContourGrid* GridView;
};

}  // namespace kvcontours
