// The dynamics editor: one volume envelope, shown modally. Every change is
// written into the envelope at once; closing keeps them all.
#pragma once

#include <QDialog>
#include <functional>

class QButtonGroup;
class QLabel;
class QRadioButton;
class QSlider;
class QToolButton;

namespace kvdynamics {

class TAlgoParms;
struct TVolumeEnvelope;

extern const char* const kAboutText;

class TAlgoParmsForm : public QDialog {
    Q_OBJECT
public:
    TAlgoParmsForm(TAlgoParms* parms, TVolumeEnvelope* envelope);

    QToolButton* CurveButton(int curve) const;
    QRadioButton* AdjustmentButton(int type) const;
    QSlider* StartBar() const { return StartP; }
    QSlider* EndBar() const { return EndP; }
    QLabel* StartLabel() const { return lbStart; }
    QLabel* EndLabel() const { return lbEnd; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Change(const std::function<void(TVolumeEnvelope&)>& change);

    TAlgoParms* Parms;
    TVolumeEnvelope* Envelope;
    QButtonGroup* Curves;
    QButtonGroup* Adjustment;
    QSlider* StartP;
    QSlider* EndP;
    QLabel* lbStart;
    QLabel* lbEnd;
};

}  // namespace kvdynamics
