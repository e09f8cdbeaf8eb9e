/*
 * Wraps the devices form as the MIDI device manager: most calls forward to the form, and when
 * there is no form (never made, or already freed) they return fixed defaults and do nothing. Each
 * manager adds itself to a process-wide set and makes sure one post routine is registered with the
 * Qt application. When the application goes, that routine frees the forms of every manager still
 * in the set, so later calls take the no-form branches. The metronome dialog runs one at a time,
 * tracked by a guarded pointer that clears itself when the dialog object is destroyed.
 */
#include "mididevicemanager.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QVariant>
#include <set>

#include "metro.h"
#include "midiindevice.h"
#include "midiinstr.h"
#include "midiinstreditor.h"
#include "midioutdevice.h"

namespace {
const char kName[] = "MIDI";

// The managers whose forms are still to be freed when the application goes.
std::set<TMidiDeviceManager*>& liveManagers()
{
    // A function-local static, so the set exists once the first manager is built and all managers
    // share it; a manager leaves it only in its destructor, not when its form is released.
    static std::set<TMidiDeviceManager*> managers;
    return managers;
}
}  // namespace

TMidiDeviceManager::TMidiDeviceManager(TAbstrFactory* factory)
    : Name(QString::fromLatin1(kName)), Factory(factory)
{
    // The form and its dialog belong to this module, not to the application:
    // the process-wide manager outlives the application, and no widget may.
    DevicesForm = new TDevicesForm(factory);
    liveManagers().insert(this);
    // Removing before adding leaves exactly one registration of ReleaseAllForms, however many
    // managers are constructed.
    qRemovePostRoutine(&TMidiDeviceManager::ReleaseAllForms);
    qAddPostRoutine(&TMidiDeviceManager::ReleaseAllForms);
}

TMidiDeviceManager::~TMidiDeviceManager()
{
    liveManagers().erase(this);
    ReleaseForm();
}

void TMidiDeviceManager::ReleaseForm()
{
    // The QPointer clears itself when the form is deleted, so a second call deletes null and does
    // nothing.
    delete DevicesForm.data();
}

void TMidiDeviceManager::ReleaseAllForms()
{
    // Managers stay in the set; only their forms go.
    for (TMidiDeviceManager* manager : liveManagers())
        manager->ReleaseForm();
}

const QString& TMidiDeviceManager::GetName() { return Name; }
int TMidiDeviceManager::GetDeviceID() { return kvMidiDeviceID; }
int TMidiDeviceManager::GetCapabilities() { return Capabilities; }

TMidiOutDevice* TMidiDeviceManager::OutputDevice(int index)
{
    return DevicesForm ? DevicesForm->GetOutputDevice(index) : nullptr;
}

TMidiInDevice* TMidiDeviceManager::InputDevice()
{
    return DevicesForm ? DevicesForm->GetInputDevice() : nullptr;
}

TAbstrIODevice* TMidiDeviceManager::GetOutputDevice(int index) { return OutputDevice(index); }
// The index is ignored: there is one input device, whatever the form's GetInputDevice returns.
TAbstrIODevice* TMidiDeviceManager::GetInputDevice(int) { return InputDevice(); }

// With no form: tempo 120, volume 0, no looping, no solos, metronome off, play position -1.
int TMidiDeviceManager::GetTempo() { return DevicesForm ? DevicesForm->GetTempo() : 120; }
int TMidiDeviceManager::GetVolume() { return DevicesForm ? DevicesForm->GetVolume() : 0; }
bool TMidiDeviceManager::GetLooping() { return DevicesForm && DevicesForm->GetLooping(); }
int TMidiDeviceManager::GetSoloCount() { return DevicesForm ? DevicesForm->GetSoloCount() : 0; }
bool TMidiDeviceManager::GetMetronome() { return DevicesForm && DevicesForm->GetMetronome(); }
int TMidiDeviceManager::GetPlayPosition() { return DevicesForm ? DevicesForm->GetPlayPosition() : -1; }

void TMidiDeviceManager::SetTempo(int tempo, int time)
{
    if (DevicesForm)
        DevicesForm->SetTempo(tempo, time);
}

void TMidiDeviceManager::SetVolume(int volume)
{
    if (DevicesForm)
        DevicesForm->SetVolume(volume);
}

void TMidiDeviceManager::SetLooping(bool on)
{
    if (DevicesForm)
        DevicesForm->SetLooping(on);
}

void TMidiDeviceManager::SetSolo(bool on)
{
    if (DevicesForm)
        DevicesForm->SetSolo(on);
}

void TMidiDeviceManager::SetMetronome(bool on)
{
    if (DevicesForm)
        DevicesForm->SetMetronome(on);
}

int TMidiDeviceManager::ShowMetronomeDialog()
{
    // Widgets need a widget application; a headless process has no dialog.
    if (!DevicesForm || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return 0;
    // One at a time: asked again while it runs, the one that runs comes to
    // the front, and its boxes are stored only once.
    if (MetroForm) {
        MetroForm->raise();
        MetroForm->activateWindow();
        // The repeated request returns Rejected and stores nothing; the first call returns the
        // dialog's own result when it ends.
        return QDialog::Rejected;
    }
    TMetroForm form(DevicesForm->GetMetronomeClick());
    // MetroForm points at this stack object and becomes null when it is destroyed on return, which
    // ends the guard. ShowModal runs a nested event loop, so this method can be reached again
    // while the dialog is open.
    MetroForm = &form;
    return form.ShowModal();
}

int TMidiDeviceManager::ShowDevicesDialog()
{
    return DevicesForm ? DevicesForm->ShowModal() : 0;
}

TAbstrInstrument* TMidiDeviceManager::CreateInstrument(int deviceID)
{
    // Accepts the MIDI device ID or 0; any other ID gets null. The caller owns the new instrument.
    if (deviceID != kvMidiDeviceID && deviceID != 0)
        return nullptr;
    return new TMidiInstr(this);
}

bool TMidiDeviceManager::CheckOutput()
{
    return DevicesForm && DevicesForm->CheckOutput(true);
}

int TMidiDeviceManager::Prepare(int start, int end)
{
    return DevicesForm ? DevicesForm->Prepare(start, end) : 0;
}

void TMidiDeviceManager::StartRecord(TAbstrMusicObject* object, int start, int end)
{
    if (DevicesForm)
        DevicesForm->Start(object, start, end, TDevicesForm::RunKind::Record);
}

void TMidiDeviceManager::StartPlay(TAbstrMusicObject* object, int start, int end)
{
    if (DevicesForm)
        DevicesForm->Start(object, start, end, TDevicesForm::RunKind::Play);
}

void TMidiDeviceManager::StartComposePlay(TAbstrMusicObject* object, int start, int end)
{
    if (DevicesForm)
        DevicesForm->Start(object, start, end, TDevicesForm::RunKind::ComposePlay);
}

void TMidiDeviceManager::SendEvents(MidiEvent* events, int count, bool preview)
{
    if (DevicesForm)
        DevicesForm->SendEvents(events, count, preview);
}

void TMidiDeviceManager::Pause()
{
    if (DevicesForm)
        DevicesForm->Pause();
}

void TMidiDeviceManager::Continue()
{
    if (DevicesForm)
        DevicesForm->Continue();
}

void TMidiDeviceManager::StopIfPlaying(TAbstrMusicObject* object)
{
    if (DevicesForm)
        DevicesForm->StopIfPlaying(object);
}

void TMidiDeviceManager::Stop()
{
    if (DevicesForm)
        DevicesForm->Stop();
}

void TMidiDeviceManager::FillOutputCombo(QComboBox* combo)
{
    if (!combo || !DevicesForm)
        return;
    combo->clear();
    for (const auto& out : DevicesForm->GetOutputs())
        combo->addItem(out->GetName(), QVariant::fromValue<void*>(out.get()));
    TMidiOutDevice* fallback = DevicesForm->GetDefaultOutput();
    // QComboBox shows the placeholder while no row is current (index -1), which is how an
    // instrument on the default output appears.
    combo->setPlaceholderText(fallback ? fallback->GetName() + QStringLiteral(" (default)") : QString());
}

void TMidiDeviceManager::FillInputCombo(QComboBox* combo)
{
    if (!combo || !DevicesForm)
        return;
    combo->clear();
    for (const auto& in : DevicesForm->GetInputs())
        combo->addItem(in->GetName(), QVariant::fromValue<void*>(in.get()));
}

void TMidiDeviceManager::FillPatchCombo(QComboBox* combo)
{
    if (!combo)
        return;
    combo->clear();
    combo->addItems(DevicesForm ? DevicesForm->GetPatchNames() : kvDefaultPatchNames());
}

QString TMidiDeviceManager::MakeInstrumentName(int channel, int patch)
{
    const QStringList& names = DevicesForm ? DevicesForm->GetPatchNames() : kvDefaultPatchNames();
    // value() gives an empty string for an index outside the list, so patch 255 on channel 0 names
    // just "1 : ".
    return QString::number(channel + 1) + QStringLiteral(" : ") + names.value(patch).mid(5, 30);
}

QWidget* TMidiDeviceManager::MakeInstrumentEditor(TMidiInstr* instrument)
{
    // Widgets need a widget application; a headless process has no window.
    if (!instrument || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    return new TMidiInstrumentForm(instrument);
}
