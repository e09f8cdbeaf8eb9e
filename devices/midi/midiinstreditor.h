// The instrument settings window of one track's MIDI instrument: output
// port, channel, patch, controllers and transpose. Every change goes into the
// instrument at once and, while it is connected to a port, is heard at once.
// One window per instrument, kept beside the work; it frees itself on close.
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class TMidiInstr;

class TMidiInstrumentForm : public QDialog {
    Q_OBJECT
public:
    explicit TMidiInstrumentForm(TMidiInstr* instrument);
    ~TMidiInstrumentForm() override;

    QComboBox* DeviceCombo;
    QPushButton* DefaultBtn;
    QComboBox* ChannelCombo;
    QComboBox* PatchCombo;
    QPushButton* BitBtn2;
    QSlider* TransposeBar;
    QLabel* TransposeText;
    QCheckBox* PortOn;
    QCheckBox* SosOn;
    QSlider* VolumeBar;
    QLabel* VolumeText;
    QSlider* PanBar;
    QLabel* PanText;
    QSlider* PortoBar;
    QLabel* PortoText;
    QSlider* ChorusBar;
    QLabel* ChorusText;
    QSlider* ReverbBar;
    QLabel* ReverbText;
    QLabel* VolumeLabel;
    QLabel* PanLabel;
    QLabel* ChorusLabel;
    QLabel* ReverbLabel;
    QPushButton* BitBtn1;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void LoadFromInstrument();
    void DeviceChanged(int row);
    void ResetDefault();
    void ChannelChanged(int row);
    void PatchChanged(int row);
    void ClearPatch();
    void BarChanged(QSlider* bar, QLabel* text, void (TMidiInstr::*setter)(int));
    void PortoChanged();
    void RenameFromPatch();
    void TellViewsIfRenamed(const QString& named);

    TMidiInstr* Instrument;
    bool Loading = false;
    bool Centred = false;
};
