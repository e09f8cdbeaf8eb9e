/*
 * Implements the range control. Presses, moves and releases go through RangeMouseDown,
 * RangeMouseMove and RangeMouseUp, which turn a pixel column into a value with kvRangeValueAt,
 * keep Low, High and Start inside Min..Max and fire the handlers. DrawRange paints the labels, the
 * bar and the start marker through the reverse mapping in Offset. The hover value is stored with a
 * TShown snapshot of the members it was read under; paint, Reload, leaving and disabling drop it
 * once it no longer fits. Loaded takes the layout from the font; resize and paint keep RightEdge
 * and Bottom in step.
 */
#include "datarange.h"
#include "kvclamp.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

const char* const kHint = "Left click and drag to set range; right click to set starting value";

// Texts are placed by their top left corner.
void textOut(QPainter& p, int x, int y, const QString& text)
{
    // drawText takes a baseline; adding the ascent puts the text's top at y.
    p.drawText(x, y + QFontMetrics(p.font()).ascent(), text);
}

}  // namespace

const char* const TDataRange::NoteNameSharps[12] = {"C  ", "C# ", "D  ", "D# ", "E  ", "F  ",
                                                    "F# ", "G  ", "G# ", "A  ", "A# ", "B  "};
const char* const TDataRange::NoteNameFlats[12] = {"C  ", "Db ", "D  ", "Eb ", "E  ", "F  ",
                                                   "Gb ", "G  ", "Ab ", "A  ", "Bb ", "B  "};

// The products are taken in 64 bits: a wide control over a wide range of
// values would overflow 32.
int kvRangeValueAt(int x, int min, int max, int leftMargin, int rightEdge, int quanta)
{
    // Guards the division below when the bar has no width or a negative one.
    if (rightEdge <= leftMargin)
        return min;
    // For example min 0, max 100, bar 50..250 and x 150 give 100 * 100 / 200 = 50; with quanta 20
    // that becomes 20 * (50 / 20) = 40. An x left of the margin gives values below min, which
    // callers clamp.
    const int64_t v = int64_t(min) + (int64_t(x) - leftMargin) * (int64_t(max) - min) /
                                         (int64_t(rightEdge) - leftMargin);
    const int64_t step = quanta < 1 ? 1 : quanta;
    return kvClampToInt32(step * (v / step));
}

TDataRange::TDataRange(QWidget* owner) : QFrame(owner)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setAutoFillBackground(true);
    setMouseTracking(true);
    setToolTip(QString::fromLatin1(kHint));
    Loaded();
}

void TDataRange::Loaded()
{
    const QFontMetrics fm(font());
    // The label column is one and a half times the width of five digits; the bar area ends 6
    // pixels above the bottom.
    LeftMargin = int(1.5 * fm.horizontalAdvance(QStringLiteral("00000")));
    LabelHeight = int(1.5 * fm.height());
    RightEdge = width() - LeftMargin;
    Bottom = height() - 6;
}

void TDataRange::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    RightEdge = width() - LeftMargin;
    Bottom = height() - 6;
}

// Pitches below 0 never index outside the name tables: the class and the
// octave are taken rounding down.
void TDataRange::Pitch2Str(QString& text, int pitch) const
{
    // For pitch -1 the rest is -1, so the class is 11 and the octave is 0 - 1 = -1, giving "B
    // -1"; pitch 61 gives class 1, octave 5.
    const int rest = pitch % 12;
    const int pitchClass = rest < 0 ? rest + 12 : rest;
    const int octave = pitch / 12 - (rest < 0 ? 1 : 0);
    text = QString::fromLatin1(IsFlat ? NoteNameFlats[pitchClass] : NoteNameSharps[pitchClass]) +
           QString::number(octave);
}

QString TDataRange::ValueText(int value) const
{
    if (!IsPitch)
        return QString::number(value);
    QString text;
    Pitch2Str(text, value);
    return text;
}

int TDataRange::ValueAt(int x) const
{
    return kvRangeValueAt(x, Min, Max, LeftMargin, RightEdge, Quanta);
}

int TDataRange::Offset(int value) const
{
    // An empty span puts every value at the bar's left and avoids dividing by zero.
    if (Max == Min)
        return 0;
    // For example span 200, Min 0, Max 100 and value 25 give an offset of 50.
    const int64_t span = int64_t(RightEdge) - LeftMargin;
    return kvClampToInt32(span * (int64_t(value) - Min) / (int64_t(Max) - Min));
}

// A handler that throws, or none at all, changes nothing of the control.
void TDataRange::Fire(const std::function<void(TDataRange*)>& handler)
{
    if (!handler)
        return;
    try {
        handler(this);
    } catch (...) {
    }
}

bool TDataRange::TShown::operator==(const TShown& o) const
{
    return Min == o.Min && Max == o.Max && Quanta == o.Quanta && Low == o.Low && High == o.High &&
           Start == o.Start && LeftMargin == o.LeftMargin && RightEdge == o.RightEdge && IsPitch == o.IsPitch &&
           IsFlat == o.IsFlat;
}

TDataRange::TShown TDataRange::Shown() const
{
    return {Min, Max, Quanta, Low, High, Start, LeftMargin, RightEdge, IsPitch, IsFlat};
}

void TDataRange::Reload()
{
    HoverText.clear();
    update();
}

QString TDataRange::HoverValue() const
{
    // No hover value shows during a drag.
    return !Dragging && HoverShown == Shown() ? HoverText : QString();
}

void TDataRange::RangeMouseDown(Qt::MouseButton button, int x)
{
    const int v = ValueAt(x);
    if (button == Qt::LeftButton) {
        Dragging = true;
        // A collapsed range has no top to keep: a press above it starts the
        // new range where it is, so a drag from 3 to 7 over 2..2 gives 3..7.
        if (Low == High && v > High)
            High = std::min(v, Max);
        // A press sets Low and is then held to High and Min: with 10..50, a press at 70 makes Low
        // 70, then 50.
        Low = v;
        if (!(Low < High))
            Low = High;
        if (!(Low > Min))
            Low = Min;
    } else {
        // A right press puts Start inside Min..Max and widens the range to take it: with 10..50, a
        // press at 70 makes High 70, firing OnRangeChange before OnStartChange.
        Start = v;
        if (!(Start < Max))
            Start = Max;
        if (!(Start > Min))
            Start = Min;
        if (Start > High) {
            High = Start;
            Fire(OnRangeChange);
        } else if (Start < Low) {
            Low = Start;
            Fire(OnRangeChange);
        }
        // OnStartChange fires on every right press, even when Start is unchanged.
        Fire(OnStartChange);
    }
    update();
}

void TDataRange::RangeMouseMove(int x)
{
    // The hover value is held to the limits, whatever pixel the mouse is over.
    int v = ValueAt(x);
    if (v < Min)
        v = Min;
    if (v > Max)
        v = Max;
    if (Dragging) {
        High = v;
        if (High < Low)
            High = Low;
        if (High > Max)
            High = Max;
        update();
        return;
    }
    const QString text = ValueText(v);
    // Only the label column is repainted, and only when the text or the snapshot changes.
    if (text != HoverText || !(HoverShown == Shown())) {
        HoverText = text;
        HoverShown = Shown();
        update(0, 0, LeftMargin, height());
    }
}

void TDataRange::RangeMouseUp(Qt::MouseButton button, int x)
{
    if (button != Qt::LeftButton)
        return;
    Dragging = false;
    // The range's top comes from the release point, not from the last move.
    High = ValueAt(x);
    if (High < Low)
        High = Low;
    if (High > Max)
        High = Max;
    // Start is pulled back into Low..High before OnRangeChange fires; OnRangeChange fires on every
    // left release.
    if (High < Start) {
        Start = High;
        Fire(OnStartChange);
    } else if (Start < Low) {
        Start = Low;
        Fire(OnStartChange);
    }
    update();
    Fire(OnRangeChange);
}

QRect TDataRange::BarRect() const
{
    // With Low equal to High the width comes out as -1, and DrawRange leaves that bar unfilled.
    const int left = LeftMargin + Offset(Low) + 1;
    const int right = LeftMargin + Offset(High);
    return QRect(left, LabelHeight + 1, right - left, Bottom - LabelHeight - 1);
}

int TDataRange::MarkerX() const
{
    return LeftMargin + Offset(Start) + 1;
}

void TDataRange::DrawRange(QPainter& p)
{
    const QFontMetrics fm(font());
    const int span = RightEdge - LeftMargin;
    const int w = fm.horizontalAdvance(QLatin1Char('0')) + 2;
    const QFont plain = font();
    QFont bold = plain;
    bold.setBold(true);

    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(plain);
    textOut(p, w, 4, ValueText(Low));
    const int startOffset = Offset(Start);
    // The start label sits 20 pixels left of the marker once its offset passes span / 2 +
    // LeftMargin, otherwise one pixel right of it.
    const int startX = startOffset > span / 2 + LeftMargin ? LeftMargin + startOffset - 20
                                                           : LeftMargin + startOffset + 1;
    textOut(p, startX, 2, ValueText(Start));
    // While dragging, the High label is drawn blue and bold; the limits below are always red and
    // bold.
    if (Dragging) {
        p.setPen(Qt::blue);
        p.setFont(bold);
    }
    textOut(p, RightEdge + w, 4, ValueText(High));
    p.setPen(Qt::red);
    p.setFont(bold);
    textOut(p, w, Bottom - 9, ValueText(Min));
    textOut(p, RightEdge + w, Bottom - 9, ValueText(Max));

    const QRect bar = BarRect();
    if (bar.width() > 0 && bar.height() > 0)
        p.fillRect(bar, FillColor);
    p.setPen(QPen(PenColor, 3, Qt::SolidLine, Qt::FlatCap));
    const int x = MarkerX();
    // The marker is 3 pixels wide with flat ends, reaching 2 pixels beyond the bar area at the top
    // and the bottom.
    p.drawLine(x, LabelHeight - 2, x, Bottom + 2);

    const QString hover = HoverValue();
    if (!hover.isEmpty()) {
        const int left = fm.horizontalAdvance(QLatin1Char('0')) + 1;
        // The hover value is centred in the label column over a filled box, which also erases any
        // longer text drawn there before.
        const int top = (height() - fm.height()) / 2 + 2;
        p.fillRect(QRect(left, top, LeftMargin - left, fm.height()), palette().color(QPalette::Window));
        p.setFont(plain);
        p.setPen(Qt::blue);
        textOut(p, left, top, hover);
    }
}

// A disabled control follows no mouse: the value it last showed goes.
void TDataRange::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && !isEnabled() && !HoverText.isEmpty()) {
        HoverText.clear();
        update();
    }
}

// Nothing is under the mouse once it has left the control.
void TDataRange::leaveEvent(QEvent* event)
{
    QFrame::leaveEvent(event);
    if (!HoverText.isEmpty()) {
        HoverText.clear();
        update(0, 0, LeftMargin, height());
    }
}

void TDataRange::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    // RightEdge is taken afresh because code may set LeftMargin between resizes.
    RightEdge = width() - LeftMargin;
    // A value read under the variable shown before is not drawn again.
    if (!(HoverShown == Shown()))
        HoverText.clear();
    QPainter p(this);
    DrawRange(p);
}

void TDataRange::mousePressEvent(QMouseEvent* event)
{
    RangeMouseDown(event->button(), event->position().toPoint().x());
}

void TDataRange::mouseMoveEvent(QMouseEvent* event)
{
    RangeMouseMove(event->position().toPoint().x());
}

void TDataRange::mouseReleaseEvent(QMouseEvent* event)
{
    RangeMouseUp(event->button(), event->position().toPoint().x());
}
