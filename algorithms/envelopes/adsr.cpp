// The envelope shape frame: see adsr.h.
#include "adsr.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "kvsectionparms.h"
#include "selectionbar.h"

namespace kvenvelopes {

namespace {

// The band's fill and outline colour, in the integer form that kvWindowsColor takes.
constexpr int32_t kBandColour = 8421631;  // 0x8080FF
constexpr int kImageHeight = 67;
// The image label is fixed to this size, and Redraw draws at the label's size, so every picture is
// 218 by 67.
const QSize kImageSize(218, kImageHeight);

// Maps a percentage to a row, from the bottom row hc at 0 to row 0 at 100. Integer division
// truncates toward zero: with hc 67 and p 50, 67 + (-3350 / 100) = 67 - 33 = 34.
int levelY(int hc, int p) { return hc + ((0 - hc) * p) / 100; }
// The band's half-height for a range percentage, negative because rows grow downward. With hc 67
// and r 10, -670 / 200 = -3.
int halfBand(int hc, int r) { return ((0 - hc) * r) / 200; }

// The maximum is always 100, and only the minimum varies. The first width's minimum of 1 keeps the
// sum of the three widths at least 1.
QSpinBox* newUpDown(QWidget* parent, int min, int position)
{
    auto* upDown = new QSpinBox(parent);
    upDown->setRange(min, 100);
    upDown->setValue(position);
    // Only the arrows show: the edit beside it holds the text.
    upDown->setFixedSize(18, 24);
    upDown->setAlignment(Qt::AlignRight);
    return upDown;
}

QLineEdit* newEdit(QWidget* parent, const QString& text)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setFixedWidth(32);
    edit->setStyleSheet(QStringLiteral("background-color: #FFFFE1"));  // clInfoBk
    return edit;
}

}  // namespace

// Surrounding blanks are trimmed before parsing. Text that is not a whole number, or is too large
// for a long long, gives the fallback. Otherwise the number is clamped to min..max: with 0..100, "
// 250" gives "100", "-5" gives "0" and "007" gives "7".
QString ValidatedText(const QString& text, int min, int max, const QString& fallback)
{
    bool number = false;
    const qlonglong value = text.trimmed().toLongLong(&number);
    if (!number)
        return fallback;
    return QString::number(value > max ? max : (value < min ? min : value));
}

// Each point's x comes from the running share of the three widths inside a 2-pixel margin. A
// segment of zero width shares the previous point: with widths 10, 10, 0 and a width of 218, w is
// 214, p2.X = 107 and p3 = p2.
QImage EnvelopePicture(const int v[ffCount], QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    const int wc = size.width(), hc = size.height();
    // A zero total makes every fraction 0, so p2 and p3 both fall back to p1.
    const int total = v[ffWidth1] + v[ffWidth2] + v[ffWidth3];
    const double f1 = total ? double(v[ffWidth1]) / total : 0, f2 = total ? double(v[ffWidth2]) / total : 0,
                 f3 = total ? double(v[ffWidth3]) / total : 0;
    const double w = wc - 4;
    struct Point {
        int X, Y, H;
    };
    const Point p1{2, levelY(hc, v[ffStart1]), halfBand(hc, v[ffRange1])};
    const Point p2 = f2 > 0 ? Point{int(w * f1), levelY(hc, v[ffStart2]), halfBand(hc, v[ffRange2])} : p1;
    const Point p3 = f3 > 0 ? Point{int(w * f1 + w * f2), levelY(hc, v[ffStart3]), halfBand(hc, v[ffRange3])} : p2;
    const Point pe{wc - 2, levelY(hc, v[ffEndStart]), halfBand(hc, v[ffEndRange])};

    QPainter painter(&image);
    const QColor band = kvWindowsColor(kBandColour);
    painter.setPen(band);
    painter.setBrush(band);
    // The outline runs along one edge of the band (Y - H) from start to end and comes back along
    // the other (Y + H). It always has eight corners, even when points coincide.
    const QPoint polygon[] = {{p1.X, p1.Y - p1.H}, {p2.X, p2.Y - p2.H}, {p3.X, p3.Y - p3.H}, {pe.X, pe.Y - pe.H},
                              {pe.X, pe.Y + pe.H}, {p3.X, p3.Y + p3.H}, {p2.X, p2.Y + p2.H}, {p1.X, p1.Y + p1.H}};
    painter.drawPolygon(polygon, 8);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::black);
    // x - 2..x + 1 and y - 2..y + 1 with the pen, as the box (x - 2, y - 2) to
    // (x + 2, y + 2) covers on the original canvas, whose right and bottom
    // edges are outside.
    auto dot = [&](const Point& p) { painter.drawEllipse(QRect(p.X - 2, p.Y - 2, 3, 3)); };
    // Each point gets a black dot and a line to the next point, drawn over the band.
    dot(p1);
    Point from = p1;
    for (const Point& to : {p2, p3, pe}) {
        dot(to);
        painter.drawLine(from.X, from.Y, to.X, to.Y);
        from = to;
    }
    return image;
}

// The constructor builds the picture label, the lengths box and four level boxes, and ties each
// edit to its up-down. It leaves every box disabled until the host enables the frame, then draws
// once.
TFrame1::TFrame1(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    Image = new QLabel(this);
    Image->setFixedSize(kImageSize);
    column->addWidget(Image);

    GroupBox1 = new QGroupBox(QStringLiteral("Relative Lengths"), this);
    auto* lengths = new QGridLayout(GroupBox1);
    Width1 = newEdit(GroupBox1, QStringLiteral("10"));
    Width2 = newEdit(GroupBox1, QStringLiteral("0"));
    Width3 = newEdit(GroupBox1, QStringLiteral("0"));
    // The starting values 10, 0 and 0 match the edits' starting text.
    UpDown1 = newUpDown(GroupBox1, 1, 10);
    UpDown2 = newUpDown(GroupBox1, 0, 0);
    UpDown3 = newUpDown(GroupBox1, 0, 0);
    const char* segNames[] = {"Seg 1", "Seg 2", "Seg 3"};
    QLineEdit* widths[] = {Width1, Width2, Width3};
    QSpinBox* upDowns[] = {UpDown1, UpDown2, UpDown3};
    for (int i = 0; i < 3; ++i) {
        // Each segment's caption spans the two columns of its edit and up-down pair.
        lengths->addWidget(new QLabel(QString::fromLatin1(segNames[i]), GroupBox1), 0, i * 2, 1, 2);
        lengths->addWidget(widths[i], 1, i * 2);
        lengths->addWidget(upDowns[i], 1, i * 2 + 1);
    }
    column->addWidget(GroupBox1);

    // The lambda fills the member pointers passed by reference and returns the box.
    auto makeBox = [&](const char* caption, QLabel*& label, QSlider*& bar, QLineEdit*& edit, QSpinBox*& upDown) {
        auto* box = new QGroupBox(QString::fromLatin1(caption), this);
        auto* row = new QHBoxLayout(box);
        // Close set, the row keeps the frame's width: nothing covers the bar,
        // whose thumb at 100 stays in sight beside the Range box.
        const QMargins margins = row->contentsMargins();
        row->setContentsMargins(4, margins.top(), 4, margins.bottom());
        row->setSpacing(2);
        label = new QLabel(QStringLiteral("0"), box);
        label->setFixedWidth(30);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("background-color: #FFFF80"));  // 8454143
        bar = new TSelectionBar(Qt::Horizontal, box);  // the selection runs from 0 to the position
        bar->setRange(0, 100);
        bar->setTickInterval(10);
        bar->setTickPosition(QSlider::TicksBelow);
        bar->setFixedWidth(128);
        edit = newEdit(box, QStringLiteral("0"));
        edit->setStyleSheet(QStringLiteral("background-color: #FFCBCA"));  // 13290239
        upDown = newUpDown(box, 0, 0);
        row->addWidget(label);
        row->addWidget(bar);
        row->addWidget(edit);
        row->addWidget(upDown);
        column->addWidget(box);
        return box;
    };
    GroupBox2 = makeBox("Segment 1 - Start % : Range %", Segment1Label, Segment1Bar, Segment1Width, Seg1UD);
    GroupBox3 = makeBox("Segment 2 - Start % : Range %", Segment2Label, Segment2Bar, Segment2Width, Seg2UD);
    GroupBox4 = makeBox("Segment 3 - Start % : Range %", Segment3Label, Segment3Bar, Segment3Width, Seg3UD);
    GroupBox5 = makeBox("End % : Range %", EndLabel, EndBar, EndWidth, EndUD);
    column->addStretch();

    // The fallback is what unreadable text in that edit turns into. The range edits fall back to
    // 10 even though they start at "0".
    Tie(Width1, UpDown1, ffWidth1, QStringLiteral("10"));
    Tie(Width2, UpDown2, ffWidth2, QStringLiteral("0"));
    Tie(Width3, UpDown3, ffWidth3, QStringLiteral("0"));
    Tie(Segment1Width, Seg1UD, ffRange1, QStringLiteral("10"));
    Tie(Segment2Width, Seg2UD, ffRange2, QStringLiteral("10"));
    Tie(Segment3Width, Seg3UD, ffRange3, QStringLiteral("10"));
    Tie(EndWidth, EndUD, ffEndRange, QStringLiteral("10"));
    const std::pair<QSlider*, std::pair<QLabel*, TFrameField>> bars[] = {
        {Segment1Bar, {Segment1Label, ffStart1}}, {Segment2Bar, {Segment2Label, ffStart2}},
        {Segment3Bar, {Segment3Label, ffStart3}}, {EndBar, {EndLabel, ffEndStart}}};
    for (const auto& [bar, target] : bars) {
        QSlider* b = bar;
        QLabel* label = target.first;
        const TFrameField field = target.second;
        // A bar move updates its label and the picture. The host hears of it only when the move
        // does not come from SetValue.
        connect(b, &QSlider::valueChanged, this, [this, label, field](int position) {
            label->setText(QString::number(position));
            Redraw();
            if (!Setting)
                emit ValueChanged(field, position);
        });
    }
    // Nothing can be edited until the host enables the frame.
    for (QGroupBox* box : {GroupBox1, GroupBox2, GroupBox3, GroupBox4, GroupBox5})
        box->setEnabled(false);
    // The first draw means Picture() holds an image before any value changes.
    Redraw();
}

// Text flows to the up-down and values flow back to the text. If the validated text differs from
// the typed text, it is written into the edit, which runs this slot again with text that passes.
// Only the up-down's change redraws and notifies, and a setValue to the current value emits
// nothing, so the cycle ends.
void TFrame1::Tie(QLineEdit* edit, QSpinBox* upDown, TFrameField field, const QString& fallback)
{
    connect(edit, &QLineEdit::textChanged, this, [this, edit, upDown, fallback](const QString& text) {
        const QString valid = ValidatedText(text, upDown->minimum(), upDown->maximum(), fallback);
        if (valid != text) {
            edit->setText(valid);  // comes back here with the valid text
            return;
        }
        upDown->setValue(valid.toInt());
    });
    connect(upDown, qOverload<int>(&QSpinBox::valueChanged), this, [this, edit, field](int value) {
        const QString text = QString::number(value);
        // The text is written only when it differs, which stops a change from bouncing between the
        // edit and the up-down.
        if (edit->text() != text)
            edit->setText(text);
        Redraw();
        if (!Setting)
            emit ValueChanged(field, value);
    });
}

// The four level fields have no up-down and give null: their values live on the bars.
QSpinBox* TFrame1::UpDownOf(TFrameField field) const
{
    switch (field) {
    case ffWidth1: return UpDown1;
    case ffWidth2: return UpDown2;
    case ffWidth3: return UpDown3;
    case ffRange1: return Seg1UD;
    case ffRange2: return Seg2UD;
    case ffRange3: return Seg3UD;
    case ffEndRange: return EndUD;
    default: return nullptr;
    }
}

// Setting is raised while the control changes, because the change emits at once and the slots
// would otherwise pass it to the host as an edit. Values outside a control's range are clamped by
// that control.
void TFrame1::SetValue(TFrameField field, int value)
{
    Setting = true;
    if (QSpinBox* upDown = UpDownOf(field))
        upDown->setValue(value);
    else {
        QSlider* bars[] = {Segment1Bar, Segment2Bar, Segment3Bar, EndBar};
        // ffStart1..ffEndStart are consecutive, so subtracting ffStart1 indexes the bars:
        // ffEndStart (6) - 3 = 3 gives EndBar. This branch assumes a field below ffCount.
        bars[field - ffStart1]->setValue(value);
    }
    Setting = false;
}

// The value is read back from the controls, so it is the clamped value, not the one passed in.
int TFrame1::Value(TFrameField field) const
{
    if (QSpinBox* upDown = UpDownOf(field))
        return upDown->value();
    const QSlider* bars[] = {Segment1Bar, Segment2Bar, Segment3Bar, EndBar};
    return bars[field - ffStart1]->value();
}

void TFrame1::SetFrameEnabled(bool enabled)
{
    for (QGroupBox* box : {GroupBox1, GroupBox2, GroupBox3, GroupBox4, GroupBox5})
        box->setEnabled(enabled);
    // Disabling keeps the last picture on screen.
    if (enabled)
        Redraw();
}

void TFrame1::Redraw()
{
    // These public values are recomputed on every redraw. The total is at least 1 because of
    // UpDown1's minimum: widths 10, 5, 5 give 20 and the fractions 0.5, 0.25 and 0.25.
    TotalWidth = UpDown1->value() + UpDown2->value() + UpDown3->value();
    Fraction1 = TotalWidth ? double(UpDown1->value()) / TotalWidth : 0;
    Fraction2 = TotalWidth ? double(UpDown2->value()) / TotalWidth : 0;
    Fraction3 = TotalWidth ? double(UpDown3->value()) / TotalWidth : 0;
    // The values are collected in TFrameField order, which is the order EnvelopePicture reads.
    int values[ffCount];
    for (int f = 0; f < ffCount; ++f)
        values[f] = Value(TFrameField(f));
    // The image is kept so that Picture() can return it.
    Drawn = EnvelopePicture(values, Image->size());
    Image->setPixmap(QPixmap::fromImage(Drawn));
}

}  // namespace kvenvelopes
