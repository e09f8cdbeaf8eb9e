/*
 * Manages the program's MIDI ports and runs playing and recording over them, with a settings
 * dialog as its face. TDevicesForm builds one device object per input and output that MaxMidi
 * reports, plus the mapper when present, and keeps a default output, a selected input and a sync
 * clock. A run goes through Prepare, which sets the range and resets controllers, then Start,
 * which fills the outputs and starts the clock; each WM_PLAYTICK then advances the position and
 * feeds the outputs until Stop or LoopRestart at the end. TDevicesDialog shows the ports and
 * settings, passes each edit straight to the form, fills itself with Refreshing set so its own
 * handlers ignore those changes, and saves the settings through the form when hidden.
 */
#include "devform.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

#include "abstrcompenv.h"
#include "abstrdbconnect.h"
#include "abstrfactory.h"
#include "kvmessages.h"
#include "kvwindowmessages.h"
#include "maxmidi.h"
#include "midiindevice.h"
#include "midioutdevice.h"
#include "regularfile.h"

namespace {

// Texts shown to the user; kComposeSync names the event that is set on every play tick.
const char kSelectOutput[] = "Please select default MIDI output device...";
const char kSelectInput[] = "Please select MIDI input device...";
const char kPatchListLength[] = "Patch List must contain exactly 128 entries";
const char kCaption[] = "Set Default MIDI Devices";
const char kComposeSync[] = "KVComposeSync";

// Keys of the stored settings; each value is stored as the text of a number, except the audio
// driver's, which is its name.
const char* const kSettingMidiIn = "MIDI_IN";
const char* const kSettingMidiOut = "MIDI_OUT";
const char* const kSettingMetroRecord = "METRO_RECORD";
const char* const kSettingMetroPlay = "METRO_PLAY";
const char* const kSettingEcho = "ECHO_ON";
const char* const kSettingPreviewChannel = "PREVIEW_CHANNEL";
const char* const kSettingPreviewPatch = "PREVIEW_PATCH";
const char* const kSettingAudioDriver = "AUDIO_DRIVER";

constexpr int kPatchCount = 128;
constexpr int kResetAllControllers = 121;
// A patch list longer than this is no patch list.
constexpr qint64 kMaxLineLength = 4096;

// Patch names by program number, 0 to 127, from which kvDefaultPatchNames builds the numbered
// list.
const char* const kPatchNames[kPatchCount] = {
    "Piano 1", "Piano 2", "Piano 3", "Honky-Tonk Piano", "Elec. Piano 1", "Elec. Piano 2",
    "Harpsichord", "Clavinet", "Celesta", "Glockenspiel", "Music Box", "Vibraphone", "Marimba",
    "Xylophone", "Tubular Bell", "Santur", "Organ 1", "Organ 2", "Organ 3", "Church Organ 1",
    "Reed Organ", "Accordian Fr.", "Harmonica", "Bandneon", "Nylon Guitar", "Steel Guitar",
    "Jazz Guitar", "Clean Guitar", "Muted Guitar", "Overdrive Gt", "Distortion Gt", "Gt Harmonics",
    "Acoustic Bass", "Fingered Bass", "Picked Bass", "Fretless Bass", "Slap Bass 1", "Slap Bass 2",
    "Synth Bass 1", "Synth Bass 2", "Violin", "Viola", "Cello", "Contrbass", "Tremolo Str.",
    "Pizzicato Str.", "Harp", "Timpani", "Strings", "Slow Strings", "Syn Strings 1",
    "Syn Strings 2", "Choir Aahs", "Voice Oohs", "SynVox", "Orchestra Hit", "Trumpet", "Trombone",
    "Tuba", "Muted Trumpet", "French Horn", "Brass", "Synth Brass 1", "Synth Brass 2",
    "Soprano Sax", "Alto Sax", "Tenor Sax", "Baritone Sax", "Oboe", "English Horn", "Bassoon",
    "Clarinet", "Piccolo", "Flute", "Recorder", "Pan Flute", "Bottle Blow", "Shakuhachi",
    "Whistle", "Ocarina", "Square Wave", "Saw Wave", "Syn Calliope", "Chiffer Lead", "Charang",
    "Solo Vox", "5th Saw Wave", "Bass & Lead", "Fantasia", "Warm Pad", "Polysynth", "Space Voice",
    "Bowed Glass", "Metal Pad", "Halo Pad", "Sweep Pad", "Ice Rain", "Soundtrack", "Crystal",
    "Atmosphere", "Brightness", "Goblin", "Echo Drops", "Star Theme", "Sitar", "Banjo", "Shamisen",
    "Koto", "Kalima", "Bag Pipe", "Fiddle", "Shanai", "Twinkle Bell", "Agogo", "Steel Drums",
    "Woodblock", "Taiko", "Melodic Tom ", "Synth Drum", "Reverse Cym", "Gt Fret Noise",
    "Breath Noise", "Seashore", "Bird", "Telephone", "Helicopter", "Applause", "Gun Shot",
};

// A stored number, or `fallback` when the text is no number.
int settingNumber(TAbstrDBConnect& db, const char* key, int defaultValue, int fallback)
{
    // The default goes in as text, so a setting GetSetting leaves unchanged parses to
    // defaultValue; text that is no number, such as "x", gives fallback, while " 3 " is trimmed
    // and gives 3.
    QString value = QString::number(defaultValue);
    db.GetSetting(QString::fromLatin1(key), value);
    bool ok = false;
    const int number = value.trimmed().toInt(&ok);
    return ok ? number : fallback;
}

}  // namespace

const QStringList& kvDefaultPatchNames()
{
    // Built once on first use and shared after; numbers are padded to three places, so 5 gives "
    // 5: Elec. Piano 2", 42 gives " 42: Cello" and 127 gives "127: Gun Shot".
    static const QStringList names = [] {
        QStringList list;
        // Three blanks before one digit, one before two, none before three.
        for (int i = 0; i < kPatchCount; ++i) {
            const QString number = i < 10 ? QStringLiteral("   %1").arg(i)
                                 : i < 100 ? QStringLiteral(" %1").arg(i)
                                           : QString::number(i);
            list << number + QStringLiteral(": ") + QString::fromLatin1(kPatchNames[i]);
        }
        return list;
    }();
    return names;
}

TDevicesForm::TDevicesForm(TAbstrFactory* factory)
    : Factory(factory), PatchNames(kvDefaultPatchNames())
{
    // The metronome click: a note-on on channel 10 (status 0x99), key 76, velocity 100, sent by
    // PutClick.
    MetronomeClick.Time = 0xFFFFFFFFu;
    MetronomeClick.Status = 0x99;
    MetronomeClick.Data1 = 76;
    MetronomeClick.Data2 = 100;
    MaxMidi = Factory ? Factory->GetMaxMidi() : nullptr;
    if (MaxMidi) {
        // A sync clock that throws on creation is treated as none.
        try {
            SyncHandle = MaxMidi->CreateSync(0, this, 0, 10);
        } catch (...) {
            SyncHandle = 0;
        }
        // Only a handle of 33 or more counts as a clock; any other is replaced by 0 and is never
        // destroyed.
        SyncCreated = SyncHandle >= 33;
        if (SyncCreated)
            MaxMidi->SetSyncResolution(SyncHandle, TickStep);
        else
            SyncHandle = 0;
        // One device per index, in index order, so a row of the dialog's lists and a saved row
        // number are indices into these lists.
        for (int i = 0, n = MaxMidi->CountInputs(); i < n; ++i) {
            QString name;
            MaxMidi->GetInputCaps(i, name);
            InputList.push_back(std::make_unique<TMidiInDevice>(MaxMidi, SyncHandle, this, i, name));
        }
        for (int i = 0, n = MaxMidi->CountOutputs(); i < n; ++i) {
            QString name;
            MaxMidi->GetOutputCaps(i, name);
            OutputList.push_back(std::make_unique<TMidiOutDevice>(MaxMidi, SyncHandle, this, i, name));
        }
        // The mapper, when MaxMidi reports it, comes last, after the numbered outputs.
        QString mapper;
        if (MaxMidi->GetOutputCaps(kvMidiMapper, mapper))
            OutputList.push_back(
                std::make_unique<TMidiOutDevice>(MaxMidi, SyncHandle, this, kvMidiMapper, mapper));
    }
    // After the lists exist, since the stored input and output are selected by row.
    ReadSettings();
    ComposeSyncEvent = KVNamedEvent::Open(QString::fromLatin1(kComposeSync));
}

// The dialog goes first, as it works on this form; the clock stops before the devices go and is
// destroyed only after them.
TDevicesForm::~TDevicesForm()
{
    if (DialogForm) {
        DialogForm->hide();
        delete DialogForm.data();
    }
    if (Running && MaxMidi)
        MaxMidi->StopSync(SyncHandle);
    ComposeSyncEvent.Close();
    // The pointers are cleared before the lists free the devices they point to.
    DefaultOutput = nullptr;
    SelectedInput = nullptr;
    InputList.clear();
    OutputList.clear();
    if (SyncCreated && MaxMidi)
        MaxMidi->DestroySync(SyncHandle);
}

// Returns true when a default output is set; otherwise asks the user for one and returns false,
// even if one is chosen while asking.
bool TDevicesForm::CheckOutput(bool releaseWaiting)
{
    if (DefaultOutput)
        return true;
    AskForPort(kSelectOutput);
    if (releaseWaiting) {
        // A compose or play request waiting for this check is released.
        kvPostMessage(kvMainForm(), WM_COMPOSEDONE, 0, 0);
        kvPostMessage(kvMainForm(), WM_PLAYSTOPPED, 0, 0);
    }
    return false;
}

void TDevicesForm::AskForPort(const char* text)
{
    // Asked once at a time. While the user answers, the message's or the
    // dialog's own event loop still handles play ticks, an audition's notes
    // and queued commands, each of which would ask again, over and over and
    // inside the dialog that runs: they find the dialog brought to the
    // front, or the message still waiting.
    const bool shown = DialogForm && DialogForm->isVisible();
    if (shown) {
        DialogForm->raise();
        DialogForm->activateWindow();
    }
    if (shown || Asking)
        return;
    // Asking is restored on every way out of this function, so a later call asks again.
    const QScopedValueRollback<bool> asking(Asking, true);
    kvShowMessage(QString::fromLatin1(text));
    // In a process without widgets ShowModal shows nothing and returns 0, leaving only the
    // message.
    ShowModal();
}

// Index -1 asks for the default output and fails without one. Another negative index, the
// default's own row or an index beyond the list gives DefaultOutput, which may be null. Otherwise
// that port is opened if needed; when it cannot open, the default is given instead.
TMidiOutDevice* TDevicesForm::GetOutputDevice(int index)
{
    if (index == -1 && !CheckOutput(true))
        return nullptr;
    if (index < 0 || index == OutputRow || index >= int(OutputList.size()))
        return DefaultOutput;
    TMidiOutDevice* port = OutputList[size_t(index)].get();
    // Prepare and the reset happen only when this call opened the port and no run is going; a port
    // opened during a run gets neither.
    if (!port->IsOpen() && port->OpenPort() && !Running) {
        // Opened for an instrument of the run being prepared: it takes part
        // in it as the ports open before.
        port->Prepare(RunStart, RunEnd);
        ResetControllers(*port);
    }
    return port->IsOpen() ? port : DefaultOutput.load();
}

void TDevicesForm::ResetControllers(TMidiOutDevice& port)
{
    for (int channel = 0; channel < 16; ++channel)
        port.SendNow(uint8_t(0xB0 | channel), kResetAllControllers, 0);
}

// Returns 0 when there is no default output, else the number of output devices. The clock
// resolution and the tick step are both set to 240, so each play tick advances PlayPosition by
// 240.
int TDevicesForm::Prepare(int start, int end)
{
    if (!CheckOutput(true))
        return 0;
    if (MaxMidi)
        MaxMidi->SetSyncResolution(SyncHandle, 240);
    TickStep = 240;
    RunStart = PlayPosition = start;
    RunEnd = end;
    TMidiOutDevice* echo = DefaultOutput;
    for (auto& in : InputList) {
        in->Prepare(start, end);
        // Inputs echo to the default output's port, or get 0 when there is none.
        in->SetEchoHandle(echo ? echo->GetPortHandle() : 0);
    }
    // The reset goes before the instruments connect and send their
    // programs, pans and effect levels, which it would otherwise undo on a
    // device that resets them.
    for (auto& out : OutputList) {
        out->Prepare(start, end);
        if (out->IsOpen())
            ResetControllers(*out);
    }
    return int(OutputList.size());
}

void TDevicesForm::Start(TAbstrMusicObject* object, int start, int end, RunKind kind)
{
    // Recording needs a selected input and playing a default output; a record without an input
    // posts WM_PLAYSTOPPED so whoever started it sees the run end.
    if (kind == RunKind::Record) {
        if (!SelectedInput) {
            AskForPort(kSelectInput);
            kvPostMessage(kvMainForm(), WM_PLAYSTOPPED, 0, 0);
            return;
        }
    } else if (!CheckOutput(false)) {
        return;
    }
    // Chosen before the range check, so an empty or reversed range still changes MetronomeOn but
    // starts nothing.
    MetronomeOn = kind == RunKind::Record ? MetroOnRecord : MetroOnPlay;
    if (end - start <= 0)
        return;
    PlayedObject = object;
    Recording = kind == RunKind::Record;
    // Outputs are filled and the first click queued before the clock starts, and Running is set
    // only after it has started.
    StartOutputs();
    if (MaxMidi)
        MaxMidi->StartSync(SyncHandle);
    Running = true;
    if (Recording) {
        // Filters are set only on input handles above 32; every input then starts reading,
        // whatever its handle.
        for (auto& in : InputList)
            if (in->GetInputHandle() > 32 && MaxMidi)
                MaxMidi->SetInputFilter(in->GetInputHandle(), InputFilterMask);
        for (auto& in : InputList)
            in->StartReading();
    }
}

void TDevicesForm::SendVolumes()
{
    // While any solo is on, each output sends its solo volumes instead of its plain ones.
    for (auto& out : OutputList) {
        if (SoloCount > 0)
            out->SendSoloVolumes();
        else
            out->SendVolumes();
    }
}

void TDevicesForm::PutClick()
{
    // Without a default output no click is sent.
    if (TMidiOutDevice* out = DefaultOutput)
        out->PutNow(MetronomeClick);
}

void TDevicesForm::DropPendingTicks()
{
    // Ticks of a clock that has been stopped or restarted belong to no run.
    QCoreApplication::removePostedEvents(this, WM_PLAYTICK);
}

void TDevicesForm::StartOutputs()
{
    // Each output with a handle of 33 or more, when MaxMidi is present, is reset, and its filter
    // is set only when the reset returns 0; a throw from one port leaves the others to go on.
    for (auto& out : OutputList) {
        const int handle = out->GetPortHandle();
        if (handle < 33 || !MaxMidi)
            continue;
        try {
            if (MaxMidi->ResetOutput(handle) == 0)
                MaxMidi->SetOutputFilter(handle, OutputFilterMask);
        } catch (...) {
        }
    }
    SendVolumes();
    // Each output is fed four times here, and once more on every tick after.
    for (auto& out : OutputList)
        for (int window = 0; window < 4; ++window)
            out->Feed();
    // Ticks still queued from an earlier run are dropped before a new start.
    DropPendingTicks();
    if (MetronomeOn)
        PutClick();
}

void TDevicesForm::PlayTick()
{
    // Ticks arriving after Stop are ignored.
    if (!Running)
        return;
    // The order on each tick: click, the compose event set, the position advanced, every output
    // fed, then the end check. With RunStart 0, RunEnd 960 and a step of 240 the fourth tick
    // reaches 960 and stops or loops the run.
    if (MetronomeOn)
        PutClick();
    ComposeSyncEvent.Set();
    PlayPosition += TickStep;
    for (auto& out : OutputList)
        out->Feed();
    if (PlayPosition >= RunEnd) {
        if (Looping)
            LoopRestart();
        else
            Stop();
    }
}

void TDevicesForm::LoopRestart()
{
    // Restarts from RunStart without a Stop: the clock is halted, stale ticks dropped, outputs
    // rewound, volumes resent and inputs restarted, then StartOutputs refills and the clock starts
    // again.
    if (Running && MaxMidi)
        MaxMidi->StopSync(SyncHandle);
    DropPendingTicks();
    PlayPosition = RunStart;
    for (auto& out : OutputList)
        out->ResetPosition();
    SendVolumes();
    for (auto& in : InputList)
        in->StartReading();
    StartOutputs();
    if (MaxMidi)
        MaxMidi->StartSync(SyncHandle);
    Running = true;
}

void TDevicesForm::Stop()
{
    // WM_PLAYSTOPPED is posted only when a run was going, but the cleanup below runs on every
    // call.
    if (Running) {
        if (MaxMidi)
            MaxMidi->StopSync(SyncHandle);
        kvPostMessage(kvMainForm(), WM_PLAYSTOPPED, 0, 0);
    }
    DropPendingTicks();
    Running = false;
    SoloCount = 0;
    // Inputs hand over what they recorded before their armed instruments are forgotten, and open
    // outputs are flushed both after stopping and again before disconnecting.
    for (auto& in : InputList)
        in->Deliver();
    for (auto& out : OutputList) {
        out->StopOutput();
        if (out->IsOpen() && MaxMidi)
            MaxMidi->FlushOutput(out->GetPortHandle());
    }
    for (auto& in : InputList)
        in->ForgetArmed();
    for (auto& out : OutputList) {
        if (out->IsOpen() && MaxMidi)
            MaxMidi->FlushOutput(out->GetPortHandle());
        out->DisconnectAll();
    }
    Recording = false;
    // Clears the played object, so StopIfPlaying matches nothing until the next Start.
    PlayedObject = nullptr;
}

void TDevicesForm::StopIfPlaying(TAbstrMusicObject* object)
{
    if (object == PlayedObject)
        Stop();
}

void TDevicesForm::Pause()
{
    if (Running && MaxMidi)
        MaxMidi->PauseSync(SyncHandle, 1);
}

void TDevicesForm::Continue()
{
    if (Running && MaxMidi)
        MaxMidi->ResumeSync(SyncHandle);
}

int TDevicesForm::GetPlayPosition()
{
    if (!Running)
        return -1;
    // -1 when no run is going; otherwise the clock's time offset by RunStart, or RunStart alone
    // without MaxMidi.
    return (MaxMidi ? MaxMidi->GetSyncTime(SyncHandle, 0) : 0) + RunStart;
}

void TDevicesForm::SetTempo(int tempo, int time)
{
    // A tempo of 0 or less has no length of a quarter note.
    if (tempo <= 0)
        return;
    // Time -1 sets the clock's tempo at once; any other time queues a tempo event on the default
    // output, and does nothing without one.
    if (time == -1) {
        Tempo = tempo;
        if (MaxMidi)
            MaxMidi->SetSyncTempo(SyncHandle, int(60000000.0f / float(tempo)));
        return;
    }
    TMidiOutDevice* out = DefaultOutput;
    if (!out)
        return;
    // Microseconds per quarter note, sent high byte first: tempo 120 gives 500000, which is
    // 0x07A120, so Data1 0x07, Data2 0xA1, Data3 0x20.
    const int microseconds = 60000000 / tempo;
    MidiEvent* event = out->NewEvent();
    event->Time = uint32_t(time);
    event->Status = 0;
    event->Data1 = uint8_t(microseconds >> 16);
    event->Data2 = uint8_t(microseconds >> 8);
    event->Data3 = uint8_t(microseconds);
    out->QueueEvent(event);
}

void TDevicesForm::SetVolume(int volume)
{
    MasterVolume = volume;
    for (auto& out : OutputList)
        out->SetVolume(volume);
}

void TDevicesForm::SetSolo(bool on)
{
    // A count of solos, never below 0, so several tracks can be soloed and each unsolo undoes one.
    if (on)
        ++SoloCount;
    else if (SoloCount > 0)
        --SoloCount;
    SendVolumes();
}

void TDevicesForm::SendEvents(MidiEvent* events, int count, bool preview)
{
    // Any solo count is dropped before sending.
    SoloCount = 0;
    if (!CheckOutput(false))
        return;
    TMidiOutDevice* out = DefaultOutput;
    if (!out || !events || count <= 0)
        return;
    // Without preview the events go as they are, stopping at the first one PutNow refuses.
    if (!preview) {
        for (int i = 0; i < count; ++i)
            if (!out->PutNow(events[i]))
                return;
        return;
    }
    // Preview values out of range fall back to channel 0 and patch 0.
    const uint8_t channel = PreviewChannel >= 0 && PreviewChannel <= 15 ? uint8_t(PreviewChannel) : 0;
    const uint8_t patch = PreviewPatch >= 0 && PreviewPatch <= 127 ? uint8_t(PreviewPatch) : 0;
    if (!out->SendNow(uint8_t(0xC0 | channel), patch, 0))
        return;
    for (int i = 0; i < count; ++i) {
        // Each event is moved to the preview channel after the program change: with channel 5,
        // 0x93 becomes 0x95. The caller's array is changed in place.
        events[i].Status = uint8_t((events[i].Status & 0xF0) | channel);
        if (!out->PutNow(events[i]))
            return;
    }
}

void TDevicesForm::ReadInputs()
{
    for (auto& in : InputList)
        in->ReadEvents(EchoOn);
}

bool TDevicesForm::event(QEvent* e)
{
    // Play ticks and input data are handled here; output notifications are taken and dropped;
    // anything else goes to QObject.
    if (auto* message = dynamic_cast<KVMessageEvent*>(e)) {
        switch (message->Message()) {
        case WM_PLAYTICK:
            PlayTick();
            return true;
        case MM_MIM_DATA:
            ReadInputs();
            return true;
        case WM_OUTPUTNOTIFY:
            return true;
        default:
            break;
        }
    }
    return QObject::event(e);
}

void TDevicesForm::ClickOutputRow(int row)
{
    if (row < 0 || row >= int(OutputList.size()))
        return;
    TMidiOutDevice* port = OutputList[size_t(row)].get();
    // The row becomes the default first, and this is undone if the port does not open.
    OutputRow = row;
    DefaultOutput = port;
    if (!port->IsOpen())
        port->OpenPort();
    if (!port->IsOpen()) {
        OutputRow = -1;
        DefaultOutput = nullptr;
    }
}

void TDevicesForm::UncheckOutputRow(int row)
{
    // Only an open port's row acts; closing it clears the default output whichever row was the
    // default.
    if (row < 0 || row >= int(OutputList.size()) || !OutputList[size_t(row)]->IsOpen())
        return;
    OutputList[size_t(row)]->ClosePort();
    OutputRow = -1;
    DefaultOutput = nullptr;
}

void TDevicesForm::ClickInputRow(int row)
{
    if (row < 0 || row >= int(InputList.size()))
        return;
    InputRow = row;
    SelectedInput = InputList[size_t(row)].get();
    // The input chosen before is left as it was; only the new one is opened if closed.
    if (!SelectedInput->IsOpen())
        SelectedInput->OpenPort();
}

void TDevicesForm::ClickMetroOnRecord(bool on)
{
    MetroOnRecord = on;
    // Takes effect at once only during a recording run, while ClickMetroOnPlay changes MetronomeOn
    // in any state.
    if (Running && Recording)
        MetronomeOn = on;
}

void TDevicesForm::ClickMetroOnPlay(bool on)
{
    MetroOnPlay = on;
    MetronomeOn = on;
}

void TDevicesForm::ClickEcho(bool on) { EchoOn = on; }

QStringList TDevicesForm::GetAudioDrivers() const
{
    return MaxMidi ? MaxMidi->GetAudioDrivers() : QStringList();
}

QString TDevicesForm::GetAudioDriver() const
{
    return MaxMidi ? MaxMidi->GetAudioDriver() : QString();
}

bool TDevicesForm::IsAudioDriverFixed() const
{
    return MaxMidi && MaxMidi->IsAudioDriverFixed();
}

void TDevicesForm::ChooseAudioDriver(const QString& driver)
{
    // The choice is kept even when MaxMidi is absent or the driver is fixed by the environment.
    AudioDriverChoice = driver;
    if (!MaxMidi)
        return;
    MaxMidi->SetAudioDriver(driver);
    if (MaxMidi->IsAudioDriverFixed())
        return;
    // The synthesizer stands in for the mapper: an open one plays through
    // the new driver at once, or says why it cannot.
    for (auto& out : OutputList) {
        if (out->GetPortIndex() != kvMidiMapper || !out->IsOpen())
            continue;
        // A run is stopped before its port is reopened; a mapper that fails to reopen stops being
        // the default if it was.
        if (Running)
            Stop();
        out->ClosePort();
        if (!out->OpenPort() && DefaultOutput == out.get()) {
            OutputRow = -1;
            DefaultOutput = nullptr;
        }
    }
}

bool TDevicesForm::LoadPatchList(const QString& path)
{
    // Only a regular file: a named pipe would block and a device never end.
    QFile file;
    QString refused;
    QStringList lines;
    if (kvOpenRegularFile(file, path, refused) == KVFileRefusal::None) {
        // Counting stops past 128 lines: a long file is refused without
        // being read through.
        while (!file.atEnd() && lines.size() <= kPatchCount) {
            // A line longer than the limit keeps its first part, and the rest up to its newline is
            // read and dropped.
            QByteArray line = file.readLine(kMaxLineLength);
            if (!line.endsWith('\n'))
                while (!file.atEnd() && !file.readLine(kMaxLineLength).endsWith('\n')) {
                }
            // Trailing newline and carriage return characters are removed, so Windows line ends
            // read like others.
            while (line.endsWith('\n') || line.endsWith('\r'))
                line.chop(1);
            lines << QString::fromLocal8Bit(line);
        }
    }
    // Exactly 128 lines are needed: 127 or 129 is refused, and so is a file that could not be
    // opened, which gives 0 lines.
    if (lines.size() != kPatchCount) {
        kvBeep();
        kvShowMessage(QString::fromLatin1(kPatchListLength));
        return false;
    }
    // Only a full list replaces the names; a refused one leaves the old names in place.
    PatchNames = lines;
    return true;
}

void TDevicesForm::ReadSettings()
{
    // Nothing is read without a database connection; a throw part way leaves the values read so
    // far.
    TAbstrDBConnect* db = Factory ? Factory->GetDataDBConnection() : nullptr;
    if (!db)
        return;
    try {
        // Before the output opens, which plays through it.
        QString driver;
        db->GetSetting(QString::fromLatin1(kSettingAudioDriver), driver);
        AudioDriverChoice = driver.trimmed();
        if (MaxMidi)
            MaxMidi->SetAudioDriver(AudioDriverChoice);
        // Row numbers outside the lists, including the default -1, select nothing.
        const int input = settingNumber(*db, kSettingMidiIn, -1, -1);
        if (input >= 0 && input < int(InputList.size()))
            ClickInputRow(input);
        const int output = settingNumber(*db, kSettingMidiOut, -1, -1);
        if (output >= 0 && output < int(OutputList.size()))
            ClickOutputRow(output);
        MetroOnRecord = settingNumber(*db, kSettingMetroRecord, 0, 0) != 0;
        MetroOnPlay = settingNumber(*db, kSettingMetroPlay, 0, 0) != 0;
        EchoOn = settingNumber(*db, kSettingEcho, 0, 0) != 0;
        const int channel = settingNumber(*db, kSettingPreviewChannel, -1, -1);
        // Preview values out of range are kept as -1.
        PreviewChannel = channel >= 0 && channel < 16 ? channel : -1;
        const int patch = settingNumber(*db, kSettingPreviewPatch, -1, -1);
        PreviewPatch = patch >= 0 && patch < kPatchCount ? patch : -1;
    } catch (...) {
    }
}

void TDevicesForm::WriteSettings()
{
    TAbstrDBConnect* db = Factory ? Factory->GetDataDBConnection() : nullptr;
    if (!db)
        return;
    // Every value is written as the text of a number, the form settingNumber reads back.
    auto write = [db](const char* key, int value) {
        db->SetSetting(QString::fromLatin1(key), QString::number(value));
    };
    try {
        write(kSettingMidiIn, InputRow);
        write(kSettingMidiOut, OutputRow);
        write(kSettingMetroRecord, MetroOnRecord ? 1 : 0);
        write(kSettingMetroPlay, MetroOnPlay ? 1 : 0);
        write(kSettingEcho, EchoOn ? 1 : 0);
        write(kSettingPreviewChannel, PreviewChannel);
        write(kSettingPreviewPatch, PreviewPatch);
        // The driver is stored only when MaxMidi reports drivers to choose from.
        if (!GetAudioDrivers().isEmpty())
            db->SetSetting(QString::fromLatin1(kSettingAudioDriver), AudioDriverChoice);
    } catch (...) {
    }
}

TDevicesDialog* TDevicesForm::Dialog()
{
    // Widgets need a widget application; a headless process has no dialog.
    if (!DialogForm && qobject_cast<QApplication*>(QCoreApplication::instance()))
        DialogForm = new TDevicesDialog(*this);
    // Null in a process without widgets, which ShowModal turns into 0.
    return DialogForm;
}

int TDevicesForm::ShowModal()
{
    TDevicesDialog* dialog = Dialog();
    return dialog ? kvExecModal(dialog) : 0;
}

TDevicesDialog::TDevicesDialog(TDevicesForm& form) : Form(form)
{
    // Stays above other windows; its tabs are Input, Output and Settings.
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    auto* tabs = new QTabWidget(this);

    InputList = new QListWidget;
    InputList->setToolTip(tr("Click to select a MIDI input device"));
    tabs->addTab(InputList, tr("Input"));

    OutputList = new QListWidget;
    OutputList->setToolTip(tr("Click to select a default MIDI output device"));
    tabs->addTab(OutputList, tr("Output"));

    auto* settings = new QWidget;
    auto* settingsLayout = new QVBoxLayout(settings);
    auto* metronome = new QGroupBox(tr("Metronome"));
    auto* metronomeLayout = new QHBoxLayout(metronome);
    MetroOnRecord = new QCheckBox(tr("On Record"));
    MetroOnRecord->setToolTip(tr("Play metronome while recording"));
    MetroOnPlay = new QCheckBox(tr("On Play"));
    MetroOnPlay->setToolTip(tr("Play metronome while playing"));
    metronomeLayout->addWidget(MetroOnRecord);
    metronomeLayout->addWidget(MetroOnPlay);
    settingsLayout->addWidget(metronome);

    auto* echo = new QGroupBox(tr("Echo MIDI in"));
    echo->setToolTip(tr("Send MIDI in to the default MIDI out"));
    auto* echoLayout = new QHBoxLayout(echo);
    EchoOn = new QCheckBox(tr("On"));
    echoLayout->addWidget(EchoOn);
    settingsLayout->addWidget(echo);

    auto* audition = new QGroupBox(tr("Audition MIDI Channel and Patch"));
    auto* auditionLayout = new QHBoxLayout(audition);
    PreviewChannel = new QComboBox;
    // Index 0 is channel 1, and the form stores the index, so PreviewChannel runs 0 to 15.
    for (int channel = 1; channel <= 16; ++channel)
        PreviewChannel->addItem(QString::number(channel));
    PreviewChannel->setToolTip(tr("Default MIDI channel for audition"));
    PreviewPatch = new QComboBox;
    PreviewPatch->setToolTip(tr("Default MIDI patch for for audition"));
    auditionLayout->addWidget(PreviewChannel);
    auditionLayout->addWidget(PreviewPatch, 1);
    settingsLayout->addWidget(audition);

    auto* names = new QGroupBox(tr("Instrument Patch Names"));
    auto* namesLayout = new QHBoxLayout(names);
    PatchCombo = new QComboBox;
    PatchCombo->setToolTip(tr("Names for MIDI Patch Numbers"));
    auto* load = new QPushButton(tr("Load"));
    namesLayout->addWidget(PatchCombo, 1);
    namesLayout->addWidget(load);
    settingsLayout->addWidget(names);

    AudioDriverGroup = new QGroupBox(tr("Synthesizer Audio Driver"));
    auto* driverLayout = new QHBoxLayout(AudioDriverGroup);
    AudioDriver = new QComboBox;
    AudioDriver->setObjectName(QStringLiteral("AudioDriver"));
    AudioDriver->setToolTip(tr("Audio driver of the FluidSynth GM Synthesizer"));
    driverLayout->addWidget(AudioDriver, 1);
    settingsLayout->addWidget(AudioDriverGroup);
    settingsLayout->addStretch();
    tabs->addTab(settings, tr("Settings"));

    auto* ok = new QPushButton(tr("Ok"));
    ok->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(ok, 0, Qt::AlignRight);
    // A fixed border: the form keeps the size its controls ask for (the
    // synthesizer's row comes and goes with it), and is neither stretched
    // nor maximised.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    // Filled here from the form's names; Refresh fills them again on every show.
    FillPatchNames();

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(load, &QPushButton::clicked, this, &TDevicesDialog::LoadClicked);
    connect(InputList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        Form.ClickInputRow(InputList->row(item));
        RefreshChecks();
    });
    connect(OutputList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // The click that cleared a check mark selects nothing.
        if (std::exchange(MarkCleared, false))
            return;
        Form.ClickOutputRow(OutputList->row(item));
        RefreshChecks();
    });
    connect(OutputList, &QListWidget::itemChanged, this, &TDevicesDialog::OutputItemChanged);
    connect(MetroOnRecord, &QCheckBox::clicked, this, [this](bool on) { Form.ClickMetroOnRecord(on); });
    connect(MetroOnPlay, &QCheckBox::clicked, this, [this](bool on) { Form.ClickMetroOnPlay(on); });
    connect(EchoOn, &QCheckBox::clicked, this, [this](bool on) { Form.ClickEcho(on); });
    // Filling the combos changes their index too; Refreshing keeps those changes from being
    // written back to the form.
    connect(PreviewChannel, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        if (!Refreshing)
            Form.PreviewChannel = index;
    });
    connect(PreviewPatch, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        if (!Refreshing)
            Form.PreviewPatch = index;
    });
    // activated fires only on the user's choice, not on the setCurrentIndex in FillAudioDrivers.
    connect(AudioDriver, &QComboBox::activated, this, [this](int index) {
        Form.ChooseAudioDriver(AudioDriver->itemText(index));
        RefreshChecks();
    });
}

void TDevicesDialog::FillPatchNames()
{
    // The previous Refreshing is put back, not cleared, so a call from inside Refresh leaves its
    // guard up.
    const bool was = Refreshing;
    Refreshing = true;
    PatchCombo->clear();
    PatchCombo->addItems(Form.GetPatchNames());
    PreviewPatch->clear();
    PreviewPatch->addItems(Form.GetPatchNames());
    PreviewPatch->setCurrentIndex(Form.PreviewPatch);
    Refreshing = was;
}

void TDevicesDialog::FillAudioDrivers()
{
    const QStringList drivers = Form.GetAudioDrivers();
    // The group is hidden when there are no drivers, and a current driver missing from the list is
    // added so it still shows.
    AudioDriverGroup->setVisible(!drivers.isEmpty());
    AudioDriver->clear();
    AudioDriver->addItems(drivers);
    const QString current = Form.GetAudioDriver();
    if (!current.isEmpty() && !drivers.contains(current))
        AudioDriver->addItem(current);  // a driver this FluidSynth lacks, as set
    AudioDriver->setCurrentIndex(AudioDriver->findText(current));
    // The environment's choice holds over the dialog's.
    AudioDriver->setEnabled(!Form.IsAudioDriverFixed());
}

void TDevicesDialog::RefreshChecks()
{
    const bool was = Refreshing;
    Refreshing = true;
    // Rows are taken as indices into the form's lists, as Refresh built them. Only the selected
    // input is checked, while every open output is checked, so several outputs can show a check.
    const auto& inputs = Form.GetInputs();
    for (int row = 0; row < InputList->count(); ++row)
        InputList->item(row)->setCheckState(
            Form.GetInputDevice() == inputs[size_t(row)].get() ? Qt::Checked : Qt::Unchecked);
    const auto& outputs = Form.GetOutputs();
    for (int row = 0; row < OutputList->count(); ++row)
        OutputList->item(row)->setCheckState(outputs[size_t(row)]->IsOpen() ? Qt::Checked : Qt::Unchecked);
    OutputList->setCurrentRow(Form.GetOutputRow());
    InputList->setCurrentRow(Form.GetInputRow());
    Refreshing = was;
}

void TDevicesDialog::Refresh()
{
    Refreshing = true;
    setWindowTitle(QString::fromLatin1(kCaption));
    // Negative preview values become 0 so the combos show a row; they are then stored as 0 on
    // hide.
    if (Form.PreviewChannel < 0)
        Form.PreviewChannel = 0;
    if (Form.PreviewPatch < 0)
        Form.PreviewPatch = 0;
    InputList->clear();
    for (const auto& in : Form.GetInputs())
        InputList->addItem(in->GetName());
    OutputList->clear();
    for (const auto& out : Form.GetOutputs()) {
        auto* item = new QListWidgetItem(out->GetName());
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        OutputList->addItem(item);
    }
    MetroOnRecord->setChecked(Form.MetroOnRecord);
    MetroOnPlay->setChecked(Form.MetroOnPlay);
    EchoOn->setChecked(Form.GetEchoOn());
    PreviewChannel->setCurrentIndex(Form.PreviewChannel);
    FillPatchNames();
    if (PatchCombo->count() > 0)
        PatchCombo->setCurrentIndex(0);
    FillAudioDrivers();
    RefreshChecks();
    // Set and cleared outright here, not restored as in FillPatchNames.
    Refreshing = false;
}

void TDevicesDialog::OutputItemChanged(QListWidgetItem* item)
{
    if (Refreshing || !item)
        return;
    const int row = OutputList->row(item);
    // Clearing the mark of an open port closes it; a closed port's row is
    // left to the click.
    if (item->checkState() == Qt::Unchecked && Form.GetOutputs()[size_t(row)]->IsOpen()) {
        Form.UncheckOutputRow(row);
        // Tells the click handler to ignore the itemClicked that comes from the same click.
        MarkCleared = true;
        RefreshChecks();
    }
}

void TDevicesDialog::LoadClicked()
{
    QFileDialog dialog(this);
    dialog.setNameFilter(tr("Text (*.txt)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (kvExecModal(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // The names are refilled only when the list was accepted.
    if (Form.LoadPatchList(dialog.selectedFiles().constFirst()))
        FillPatchNames();
}

void TDevicesDialog::showEvent(QShowEvent* e)
{
    // Refilled on every show, so the dialog reflects changes made while it was hidden.
    Refresh();
    QDialog::showEvent(e);
}

void TDevicesDialog::hideEvent(QHideEvent* e)
{
    // Settings are written on every hide, whatever hid the dialog.
    Form.WriteSettings();
    QDialog::hideEvent(e);
}
