// The range control: a bar from Low to High inside the limits Min..Max with
// a marker at Start. A left drag sets the range, a right click the start;
// values show as numbers or, for pitches, as note names.
#pragma once

#include <QColor>
#include <QFrame>
#include <QString>
#include <functional>

#include "kvexport.h"

class QPainter;

// The value under pixel column x of a bar from leftMargin to rightEdge that
// spans min..max, rounded down to the step (truncating, as the integer
// division does). A step below 1 counts as 1; a bar of no width gives min.
KV_API int kvRangeValueAt(int x, int min, int max, int leftMargin, int rightEdge, int quanta);

class KV_API TDataRange : public QFrame {
    Q_OBJECT
public:
    explicit TDataRange(QWidget* owner = nullptr);

    static const char* const NoteNameSharps[12];
    static const char* const NoteNameFlats[12];

    // Settable from code without a repaint and without an event.
    std::function<void(TDataRange*)> OnRangeChange;
    std::function<void(TDataRange*)> OnStartChange;
    QColor PenColor = Qt::red;
    QColor FillColor = Qt::blue;
    bool IsPitch = false;
    bool IsFlat = false;
    int Quanta = 1;
    int Max = 100;
    int Min = 0;
    int High = 100;
    int Low = 0;
    int Start = 0;

    // The layout in pixels: the label column at the left, the label row at
    // the top, where the bar ends and where the bar area ends. Loaded sets
    // them from the font; a resize keeps RightEdge and Bottom in step.
    int LeftMargin = 0;
    int LabelHeight = 0;
    int RightEdge = 0;
    int Bottom = 0;

    void Loaded();
    void Pitch2Str(QString& text, int pitch) const;
    bool IsDragging() const { return Dragging; }
    // Repaints the control after its members were set from code to show a
    // variable: the value the mouse last passed over belongs to the one shown
    // before and goes (the mouse brings it back when it moves over the
    // control again). Members set with a plain repaint are followed as far as
    // they differ from those the value was read under.
    void Reload();
    // The value under the mouse as the label column shows it: empty once the
    // control holds other values or limits than those it was read from.
    QString HoverValue() const;

    // Where DrawRange puts the bar and the start marker.
    QRect BarRect() const;
    int MarkerX() const;

    void RangeMouseDown(Qt::MouseButton button, int x);
    void RangeMouseMove(int x);
    void RangeMouseUp(Qt::MouseButton button, int x);
    void DrawRange(QPainter& painter);

protected:
    void changeEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int ValueAt(int x) const;
    int Offset(int value) const;
    QString ValueText(int value) const;
    void Fire(const std::function<void(TDataRange*)>& handler);

    // What the value under a pixel and the bar depend on. The forms load a
    // variable by setting the members directly, so a hover value read under
    // other ones belongs to the variable shown before.
    struct TShown {
        int Min, Max, Quanta, Low, High, Start, LeftMargin, RightEdge;
        bool IsPitch, IsFlat;
        bool operator==(const TShown& o) const;
    };
    TShown Shown() const;

    bool Dragging = false;
    QString HoverText;  // the value under the mouse, shown in the label column
    TShown HoverShown{};  // what the control held when HoverText was read
};
