// The envelope shape frame: one envelope as a picture (a band around a
// piecewise-linear level) with its controls: three relative segment lengths,
// and a level and a band half-width for the start of each segment and for
// the end. It knows no envelope record: the host sets the controls and hears
// each changed value through ValueChanged.
#pragma once

#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QWidget>

namespace kvenvelopes {

// The frame's values, in the order of the envelope's stored fields.
enum TFrameField {
    ffWidth1, ffWidth2, ffWidth3,
    ffStart1, ffStart2, ffStart3, ffEndStart,
    ffRange1, ffRange2, ffRange3, ffEndRange,
    ffCount
};

// What a typed value becomes: `fallback` when it is not a number, else the
// number held to min..max.
QString ValidatedText(const QString& text, int min, int max, const QString& fallback);

// The picture of an envelope given as the frame's eleven values, on a
// white image of the given size.
QImage EnvelopePicture(const int values[ffCount], QSize size);

class TFrame1 : public QWidget {
    Q_OBJECT
public:
    explicit TFrame1(QWidget* parent = nullptr);

    // Enables or disables the five boxes; enabling redraws.
    void SetFrameEnabled(bool enabled);
    bool FrameEnabled() const { return GroupBox1->isEnabled(); }
    // Sets a control's value as the host does on a selection (no ValueChanged).
    void SetValue(TFrameField field, int value);
    int Value(TFrameField field) const;
    const QImage& Picture() const { return Drawn; }
    void Redraw();

    int TotalWidth = 0;
    double Fraction1 = 0, Fraction2 = 0, Fraction3 = 0;

    QGroupBox *GroupBox1, *GroupBox2, *GroupBox3, *GroupBox4, *GroupBox5;
    QLabel* Image;
    QLineEdit *Width1, *Width2, *Width3, *Segment1Width, *Segment2Width, *Segment3Width, *EndWidth;
    QSpinBox *UpDown1, *UpDown2, *UpDown3, *Seg1UD, *Seg2UD, *Seg3UD, *EndUD;
    QSlider *Segment1Bar, *Segment2Bar, *Segment3Bar, *EndBar;
    QLabel *Segment1Label, *Segment2Label, *Segment3Label, *EndLabel;

signals:
    void ValueChanged(kvenvelopes::TFrameField field, int value);

private:
    // An edit tied to an up-down: typed text is validated, the up-down
    // follows it, and the value goes to the host.
    void Tie(QLineEdit* edit, QSpinBox* upDown, TFrameField field, const QString& fallback);
    QSpinBox* UpDownOf(TFrameField field) const;

    QImage Drawn;
    bool Setting = false;
};

}  // namespace kvenvelopes
