/*
 * Builds the settings dialog of one MIDI instrument, fills it from the instrument each time it is
 * shown, and hands every change the user makes straight to the instrument's setters. While the
 * dialog fills its own widgets, the Loading flag keeps the change handlers from writing values
 * back. Choosing a channel or patch renames the instrument, and a new name is posted to the main
 * window as a change of the track. On close the dialog detaches from the instrument, so no handler
 * can reach it afterwards, and then Qt deletes the dialog.
 */
#include "midiinstreditor.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QVBoxLayout>
#include <cstdint>

#include "abstrmusicobject.h"
#include "abstrparameters.h"
#include "kvwindowmessages.h"
#include "mididevicemanager.h"
#include "midiinstr.h"
#include "selectionbar.h"

namespace {
// The window title is this prefix followed by the name of the instrument's track.
const char kCaptionPrefix[] = "Midi: ";
constexpr int kMinWidth = 273;
constexpr int kMinHeight = 248;
// The patch value that ClearPatch hands the instrument when the user removes the program change.
constexpr uint8_t kNoPatch = 255;

// A plain slider with the given range; only the transpose bar is built with it, at -24 to 24.
QSlider* makeBar(int minimum, int maximum, Qt::Orientation orientation)
{
    auto* bar = new QSlider(orientation);
    bar->setRange(minimum, maximum);
    return bar;
}

// The instrument's track, then that track's music object.
TAbstrMusicObject* trackOf(TMidiInstr* instrument)
{
    // Either hop may yield null: an instrument with no owner, or an owner with no music object,
    // gives null.
    TAbstrParameters* parms = instrument ? instrument->GetOwner() : nullptr;
    return parms ? parms->GetOwner() : nullptr;
}

QString trackName(TMidiInstr* instrument)
{
    TAbstrMusicObject* object = trackOf(instrument);
    // With no track the title shows only the prefix.
    return object ? object->GetName() : QString();
}
}  // namespace

TMidiInstrumentForm::TMidiInstrumentForm(TMidiInstr* instrument) : Instrument(instrument)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    // Qt deletes the dialog when it closes; the destructor then clears the instrument's pointer to
    // it if that pointer is still this dialog.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(kMinWidth, kMinHeight);

    auto* deviceGroup = new QGroupBox(tr("MIDI Device, Channel, and Patch"));
    DeviceCombo = new QComboBox;
    DeviceCombo->setToolTip(tr("MIDI output device: Leave blank for DEFAULT device"));
    // With no row of its own the box names the default output the track
    // plays on, as plainly as a chosen row.
    QPalette named = DeviceCombo->palette();
    named.setColor(QPalette::PlaceholderText, named.color(QPalette::ButtonText));
    DeviceCombo->setPalette(named);
    DefaultBtn = new QPushButton(tr("Reset Default"));
    DefaultBtn->setToolTip(tr("Reset to this instrument to the DEFAULT output device"));
    ChannelCombo = new QComboBox;
    ChannelCombo->setToolTip(tr("MIDI Channel"));
    // Row index equals the stored channel number, so row 0 is channel 1 and row 15 is channel 16.
    for (int channel = 1; channel <= 16; ++channel)
        ChannelCombo->addItem(QString::number(channel));
    PatchCombo = new QComboBox;
    PatchCombo->setToolTip(tr("MIDI Patch"));
    BitBtn2 = new QPushButton(tr("Clear Patch"));
    BitBtn2->setToolTip(tr("Remove MIDI program change"));
    auto* deviceLayout = new QGridLayout(deviceGroup);
    deviceLayout->addWidget(DeviceCombo, 0, 0, 1, 2);
    deviceLayout->addWidget(DefaultBtn, 0, 2);
    deviceLayout->addWidget(ChannelCombo, 1, 0);
    deviceLayout->addWidget(PatchCombo, 1, 1);
    deviceLayout->addWidget(BitBtn2, 1, 2);
    deviceLayout->setColumnStretch(1, 1);

    auto* transposeGroup = new QGroupBox(tr("Transpose"));
    TransposeBar = makeBar(-24, 24, Qt::Horizontal);
    TransposeBar->setToolTip(tr("Transpose note pitch"));
    TransposeText = new QLabel(QStringLiteral("0"));
    TransposeText->setAlignment(Qt::AlignCenter);
    auto* transposeLayout = new QVBoxLayout(transposeGroup);
    transposeLayout->addWidget(TransposeBar);
    transposeLayout->addWidget(TransposeText);

    auto* portamentoGroup = new QGroupBox(tr("Portamento"));
    PortOn = new QCheckBox(tr("On"));
    PortOn->setToolTip(tr("MIDI Portamento"));
    (new QVBoxLayout(portamentoGroup))->addWidget(PortOn);
    auto* sostenutoGroup = new QGroupBox(tr("Sostenuto"));
    sostenutoGroup->setToolTip(tr("MIDI Sustain"));
    SosOn = new QCheckBox(tr("On"));
    (new QVBoxLayout(sostenutoGroup))->addWidget(SosOn);
    auto* switches = new QHBoxLayout;
    switches->addWidget(transposeGroup, 1);
    switches->addWidget(portamentoGroup);
    switches->addWidget(sostenutoGroup);

    // The five controller bars side by side, each with its name above and
    // its number below.
    auto* bars = new QGridLayout;
    struct Column {
        const char* name;
        QLabel** label;
        QSlider** bar;
        QLabel** text;
    };
    // The portamento time label has no member, so LoadFromInstrument never touches it.
    QLabel* portoLabel = nullptr;
    const Column columns[] = {
        {"Volume", &VolumeLabel, &VolumeBar, &VolumeText}, {"Pan", &PanLabel, &PanBar, &PanText},
        {"Port. Time", &portoLabel, &PortoBar, &PortoText}, {"Chorus", &ChorusLabel, &ChorusBar, &ChorusText},
        {"Reverb", &ReverbLabel, &ReverbBar, &ReverbText}};
    // Each column writes the new widgets through its pointers, which sets the dialog's members as
    // well as building the grid.
    for (int i = 0; i < 5; ++i) {
        *columns[i].label = new QLabel(tr(columns[i].name));
        // Each bar's selection band runs from 0 to its position.
        auto* bar = new TSelectionBar(Qt::Vertical);
        // The full 0 to 127 range of a MIDI controller value.
        bar->setRange(0, 127);
        *columns[i].bar = bar;
        *columns[i].text = new QLabel(QStringLiteral("0"));
        bars->addWidget(*columns[i].label, 0, i, Qt::AlignHCenter);
        bars->addWidget(*columns[i].bar, 1, i, Qt::AlignHCenter);
        bars->addWidget(*columns[i].text, 2, i, Qt::AlignHCenter);
    }

    BitBtn1 = new QPushButton(tr("Ok"));
    BitBtn1->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(deviceGroup);
    layout->addLayout(switches);
    layout->addLayout(bars, 1);
    layout->addWidget(BitBtn1, 0, Qt::AlignRight);

    // currentIndexChanged also fires when the code itself sets or fills the combos, so these
    // handlers check Loading.
    connect(DeviceCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &TMidiInstrumentForm::DeviceChanged);
    connect(DefaultBtn, &QPushButton::clicked, this, &TMidiInstrumentForm::ResetDefault);
    connect(ChannelCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &TMidiInstrumentForm::ChannelChanged);
    connect(PatchCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &TMidiInstrumentForm::PatchChanged);
    connect(BitBtn2, &QPushButton::clicked, this, &TMidiInstrumentForm::ClearPatch);
    // The number label follows the bar even while loading; the instrument is written only outside
    // loading.
    connect(TransposeBar, &QSlider::valueChanged, this, [this](int value) {
        TransposeText->setText(QString::number(value));
        if (Instrument && !Loading)
            Instrument->SetAttributeValue(QStringLiteral("Transpose"), value);
    });
    // clicked fires only on user action, not on setChecked, so loading the box sends nothing; on
    // sends 127 and off sends 0.
    connect(PortOn, &QCheckBox::clicked, this, [this](bool on) {
        if (Instrument)
            Instrument->SetPortamento(on ? 127 : 0);
    });
    connect(SosOn, &QCheckBox::clicked, this, [this](bool on) {
        if (Instrument)
            Instrument->SetSustain(on ? 127 : 0);
    });
    connect(VolumeBar, &QSlider::valueChanged, this,
            [this] { BarChanged(VolumeBar, VolumeText, &TMidiInstr::SetVolume); });
    connect(PanBar, &QSlider::valueChanged, this, [this] { BarChanged(PanBar, PanText, &TMidiInstr::SetPan); });
    connect(ChorusBar, &QSlider::valueChanged, this,
            [this] { BarChanged(ChorusBar, ChorusText, &TMidiInstr::SetChorus); });
    connect(ReverbBar, &QSlider::valueChanged, this,
            [this] { BarChanged(ReverbBar, ReverbText, &TMidiInstr::SetReverb); });
    connect(PortoBar, &QSlider::valueChanged, this, &TMidiInstrumentForm::PortoChanged);
    // Ok only closes the dialog; closeEvent detaches it and WA_DeleteOnClose frees it.
    connect(BitBtn1, &QPushButton::clicked, this, &QWidget::close);
}

TMidiInstrumentForm::~TMidiInstrumentForm()
{
    if (Instrument && Instrument->GetEditorForm() == this)
        Instrument->SetEditorForm(nullptr);
}

void TMidiInstrumentForm::showEvent(QShowEvent* e)
{
    // The dialog reloads on every show, so values changed while it was hidden appear. It is
    // centred on the primary screen only the first time, and later shows keep where the user moved
    // it.
    LoadFromInstrument();
    if (!Centred) {
        Centred = true;
        adjustSize();
        if (QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    QDialog::showEvent(e);
}

void TMidiInstrumentForm::LoadFromInstrument()
{
    if (!Instrument)
        return;
    setWindowTitle(QString::fromLatin1(kCaptionPrefix) + trackName(Instrument));
    TMidiDeviceManager* manager = Instrument->GetManager();
    // Filling the patch combo and setting its row would otherwise run PatchChanged and rename the
    // instrument.
    Loading = true;
    const int channel = Instrument->GetAttributeValue(QStringLiteral("Channel"));
    ChannelCombo->setCurrentIndex(channel >= 0 && channel < 16 ? channel : -1);
    if (manager)
        manager->FillPatchCombo(PatchCombo);
    const int patch = Instrument->GetAttributeValue(QStringLiteral("Patch"));
    // Out-of-range values, such as the cleared-patch value, leave no row selected.
    PatchCombo->setCurrentIndex(patch >= 0 && patch < PatchCombo->count() ? patch : -1);
    Loading = false;

    // The bars' handlers run as they take the instrument's values, so that a
    // connected port hears them.
    struct Load {
        const char* attribute;
        QSlider* bar;
        QLabel* text;
        void (TMidiInstr::*setter)(int);
    };
    const Load loads[] = {{"Volume", VolumeBar, VolumeText, &TMidiInstr::SetVolume},
                          {"Pan", PanBar, PanText, &TMidiInstr::SetPan},
                          {"Reverb", ReverbBar, ReverbText, &TMidiInstr::SetReverb},
                          {"Chorus", ChorusBar, ChorusText, &TMidiInstr::SetChorus}};
    // The blocker stops the slider's own signal. BarChanged then runs once with Loading false, so
    // the setter sends the value to a connected port. For example, a volume of 100 sets VolumeText
    // to "100" and calls SetVolume(100).
    for (const Load& load : loads) {
        QSignalBlocker block(load.bar);
        load.bar->setValue(Instrument->GetAttributeValue(QString::fromLatin1(load.attribute)));
        BarChanged(load.bar, load.text, load.setter);
    }

    Loading = true;
    // Loading already guards DeviceChanged while the combo is refilled and its row is set.
    DeviceCombo->setEnabled(false);
    if (manager)
        manager->FillOutputCombo(DeviceCombo);
    const int port = Instrument->GetPortIndex();
    // A port index of -1 means the default output and leaves the combo with no row, showing its
    // placeholder.
    DeviceCombo->setCurrentIndex(port >= 0 && port < DeviceCombo->count() ? port : -1);
    DeviceCombo->setEnabled(true);
    PortOn->setChecked(Instrument->GetPortamentoOn());
    Loading = false;
    {
        // PortOn is checked before this, because PortoChanged sends the time only while portamento
        // is on.
        QSignalBlocker block(PortoBar);
        PortoBar->setValue(Instrument->GetPortamentoTime());
    }
    PortoChanged();
    // Keeps the transpose bar's handler from writing the loaded value back as a change.
    Loading = true;
    SosOn->setChecked(Instrument->GetSustain());
    TransposeBar->setValue(Instrument->GetAttributeValue(QStringLiteral("Transpose")));
    TransposeText->setText(QString::number(TransposeBar->value()));
    Loading = false;
    for (QLabel* label : {VolumeLabel, PanLabel, ChorusLabel, ReverbLabel})
        label->setVisible(true);
}

void TMidiInstrumentForm::DeviceChanged(int row)
{
    // Row -1 appears when the combo is cleared; ResetDefault sets -1 itself, with the combo's
    // signals blocked.
    if (!Instrument || Loading || row < 0)
        return;
    Instrument->SetPortIndex(row);
    if (TMidiDeviceManager* manager = Instrument->GetManager())
        manager->GetOutputDevice(row);
}

void TMidiInstrumentForm::ResetDefault()
{
    {
        // Blocked so that DeviceChanged does not see the -1 row; the instrument is reset to the
        // default port directly below.
        QSignalBlocker block(DeviceCombo);
        DeviceCombo->setCurrentIndex(-1);
    }
    if (Instrument)
        Instrument->SetPortIndex(-1);
}

void TMidiInstrumentForm::ChannelChanged(int row)
{
    if (!Instrument || Loading)
        return;
    // The old name is kept so TellViewsIfRenamed can tell whether the rename really changed it.
    const QString named = Instrument->GetName();
    // A row outside 0 to 15 falls back to channel 0, which the combo shows as 1.
    Instrument->SetAttributeValue(QStringLiteral("Channel"), row >= 0 && row < 16 ? row : 0);
    // The name is built from channel and patch, so without a chosen patch the name stays as it is.
    if (PatchCombo->currentIndex() >= 0)
        RenameFromPatch();
    TellViewsIfRenamed(named);
}

void TMidiInstrumentForm::PatchChanged(int row)
{
    if (!Instrument || Loading)
        return;
    const QString named = Instrument->GetName();
    // Row -1 only clears the name; ClearPatch is the path that also resets the patch value.
    if (row >= 0) {
        Instrument->SetPatch(row);
        RenameFromPatch();
    } else {
        Instrument->SetName(QString());
    }
    TellViewsIfRenamed(named);
}

void TMidiInstrumentForm::ClearPatch()
{
    {
        // Blocked so that PatchChanged does not also run for the -1 row.
        QSignalBlocker block(PatchCombo);
        PatchCombo->setCurrentIndex(-1);
    }
    if (!Instrument)
        return;
    const QString named = Instrument->GetName();
    Instrument->SetPatch(kNoPatch);
    Instrument->SetName(QString());
    TellViewsIfRenamed(named);
}

void TMidiInstrumentForm::RenameFromPatch()
{
    // Built from the combos' rows, which the callers have already set to match the instrument.
    if (TMidiDeviceManager* manager = Instrument->GetManager())
        Instrument->SetName(manager->MakeInstrumentName(ChannelCombo->currentIndex(), PatchCombo->currentIndex()));
}

// The track's row shows the instrument's name (its channel and patch): the
// views hear of a new one at once, as of any other change of an object, and
// draw the row anew.
void TMidiInstrumentForm::TellViewsIfRenamed(const QString& named)
{
    // An unchanged name posts nothing, so the views do not redraw the row.
    if (Instrument->GetName() == named)
        return;
    if (TAbstrMusicObject* track = trackOf(Instrument))
        kvPostMessage(kvMainForm(), WM_OBJECTCHANGED, intptr_t(track), 0);
}

void TMidiInstrumentForm::BarChanged(QSlider* bar, QLabel* text, void (TMidiInstr::*setter)(int))
{
    // The label follows the bar even during loading; the instrument is written only outside it.
    text->setText(QString::number(bar->value()));
    if (Instrument && !Loading)
        (Instrument->*setter)(bar->value());
}

void TMidiInstrumentForm::PortoChanged()
{
    PortoText->setText(QString::number(PortoBar->value()));
    // With portamento off the bar moves only its label, and the instrument keeps its old time.
    if (Instrument && !Loading && PortOn->isChecked())
        Instrument->SetPortamentoTime(PortoBar->value());
}

void TMidiInstrumentForm::closeEvent(QCloseEvent* e)
{
    ChannelCombo->setFocus();
    // Detaching here, before deletion, means a later call to GetEditorForm on the instrument finds
    // no dialog.
    if (Instrument && Instrument->GetEditorForm() == this)
        Instrument->SetEditorForm(nullptr);
    // With Instrument null, every handler that may still run returns without touching the
    // instrument.
    Instrument = nullptr;
    QDialog::closeEvent(e);
}
