/*
 * Puts the loaded device managers behind one transport interface. LoadDevices finds the MIDI
 * module below a folder, resolves its CreateIODevice entry and returns the manager it makes; the
 * constructor drops nulls and makes the first manager current. Most calls forward to the current
 * manager and return a neutral value when there is none. Runs go through StartRun, which stops a
 * playing run, prepares the device, connects the object's instruments, starts the chosen kind and
 * remembers the root. Calls from other threads that need the clock are queued to the MainThread
 * object, and a stop counter lets a queued compose-play run be dropped.
 */
#include "iocontroller.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibrary>
#include <QThread>
#include <QtDebug>
#include <algorithm>

#include "abstrmusicobject.h"
#include "abstrparameters.h"

namespace {

const char kDeviceModules[] = "IODevices";
const char kMidiModule[] = "KVMidiDev.so";
// The tempo GetTempo reports when no device is current.
constexpr int kDefaultTempo = 120;

using CreateIODeviceFn = TAbstrIODeviceManager* (*)(TAbstrFactory*);

// The system's own files were found without regard to case.
QString findNoCase(const QString& folder, const QString& name)
{
    // The exact name is tried first, so the folder is only listed when the case differs; with
    // several matches the first in the listing's name order wins.
    const QString exact = QDir(folder).filePath(name);
    if (QFileInfo::exists(exact))
        return exact;
    for (const QString& entry : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name))
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return QDir(folder).filePath(entry);
    return {};
}

}  // namespace

TIOController::TIOController(TAbstrFactory* factory, std::vector<TAbstrIODeviceManager*> devices)
    : Factory(factory), Devices(std::move(devices))
{
    // Nulls are removed here so later loops and the menu items can call each device without
    // checking; an empty list leaves Current null.
    Devices.erase(std::remove(Devices.begin(), Devices.end(), nullptr), Devices.end());
    Current = Devices.empty() ? nullptr : Devices.front();
}

TIOController::~TIOController()
{
    // The actions are made without a parent, so the controller owns and deletes them.
    for (QAction* item : MenuItems)
        delete item;
}

std::vector<TAbstrIODeviceManager*> TIOController::LoadDevices(TAbstrFactory* factory, const QString& folder)
{
    std::vector<TAbstrIODeviceManager*> devices;
    const QString modules = findNoCase(folder, QString::fromLatin1(kDeviceModules));
    // The second search is skipped when there is no modules folder, since an empty folder path
    // would list the current directory.
    const QString path = modules.isEmpty() ? QString() : findNoCase(modules, QString::fromLatin1(kMidiModule));
    if (path.isEmpty()) {
        qWarning("No MIDI device module in %s/%s", qPrintable(folder), kDeviceModules);
        return devices;
    }
    // The manager and its forms live until the process ends: the module
    // must stay loaded as long.
    QLibrary module(QFileInfo(path).absoluteFilePath());
    module.setLoadHints(QLibrary::PreventUnloadHint);
    // A null result covers both a module that cannot be loaded and one without the entry;
    // errorString tells which.
    auto create = reinterpret_cast<CreateIODeviceFn>(module.resolve("CreateIODevice"));
    if (!create) {
        qWarning("The MIDI device module cannot be loaded: %s", qPrintable(module.errorString()));
        return devices;
    }
    // A throwing factory function is swallowed and leaves the list empty, as a missing module
    // does.
    try {
        if (TAbstrIODeviceManager* manager = create(factory))
            devices.push_back(manager);
    } catch (...) {
    }
    return devices;
}

bool TIOController::OnMainThread() const
{
    // MainThread was made on the constructing thread, so its thread stands for the main thread.
    return QThread::currentThread() == MainThread.thread();
}

QAction* TIOController::GetDeviceMenuItem(int index)
{
    // Menu items exist only in a GUI application; an index out of range or a core-only application
    // gets null.
    if (index < 0 || index >= int(Devices.size()) || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    // All items are built at the first request, one per device in order, so an index picks the
    // device at the same position.
    if (MenuItems.empty())
        for (TAbstrIODeviceManager* device : Devices) {
            auto* item = new QAction(device->GetName() + QStringLiteral(" Devices..."));
            // The slot runs in MainThread's context and makes the device current before its dialog
            // opens.
            QObject::connect(item, &QAction::triggered, &MainThread, [this, device] {
                Current = device;
                device->ShowDevicesDialog();
            });
            MenuItems.push_back(item);
        }
    return MenuItems[size_t(index)];
}

int TIOController::GetState() { return Current ? Current->GetCapabilities() : 0; }

int TIOController::GetCurrentDeviceID() { return Current ? Current->GetDeviceID() : 0; }

int TIOController::GetTempo() { return Current ? Current->GetTempo() : kDefaultTempo; }

int TIOController::GetPlayPosition() { return Current ? Current->GetPlayPosition() : -1; }

void TIOController::SelectDevice(int deviceID)
{
    // When several managers share an ID the last one wins; an unknown ID leaves Current as it was.
    for (TAbstrIODeviceManager* device : Devices)
        if (device->GetDeviceID() == deviceID)
            Current = device;
}

void TIOController::SetMetronome(bool on)
{
    if (Current)
        Current->SetMetronome(on);
}

void TIOController::SetLooping(bool on)
{
    if (Current)
        Current->SetLooping(on);
}

void TIOController::SetTempo(int tempo, int time)
{
    if (!Current)
        return;
    // A tempo at once sets the play clock, which belongs to the main thread;
    // a tempo at a time only goes into a port's locked queue.
    if (time == -1 && !OnMainThread()) {
        // The manager is copied now, so the queued call sets the tempo of the device current at
        // this moment even if another is selected before it runs.
        TAbstrIODeviceManager* device = Current;
        QMetaObject::invokeMethod(&MainThread, [device, tempo] { device->SetTempo(tempo, -1); },
                                  Qt::QueuedConnection);
        return;
    }
    Current->SetTempo(tempo, time);
}

void TIOController::ShowMetronomeDialog()
{
    if (Current)
        Current->ShowMetronomeDialog();
}

TAbstrInstrument* TIOController::CreateInstrument(int deviceID)
{
    // ID 0 asks the current manager with ID 0; any other ID goes to the first manager that has it,
    // and no match gives null.
    if (deviceID == 0)
        return Current ? Current->CreateInstrument(0) : nullptr;
    for (TAbstrIODeviceManager* device : Devices)
        if (device->GetDeviceID() == deviceID)
            return device->CreateInstrument(deviceID);
    return nullptr;
}

bool TIOController::CheckOutput() { return Current && Current->CheckOutput(); }

void TIOController::StartRun(RunKind kind, TAbstrMusicObject* object, int start, int end)
{
    TAbstrIODeviceManager* device = Current;
    if (!device)
        return;
    // A new run replaces the one that plays.
    if (device->GetPlayPosition() != -1)
        Stop();
    // Cleared before Prepare, so a failed prepare leaves no composition marked as playing.
    PlayedRoot = nullptr;
    if (device->Prepare(start, end) == 0)
        return;
    if (object) {
        TParametersVector parameters;
        // Instruments are connected before the run starts; null parameters and parameters without
        // an instrument are skipped.
        object->CollectParameters(parameters, 0);
        for (TAbstrParameters* parms : parameters)
            if (TAbstrInstrument* instrument = parms ? parms->GetInstrument() : nullptr)
                instrument->Connect();
    }
    switch (kind) {
    case RunKind::Play:
        device->StartPlay(object, start, end);
        break;
    case RunKind::Record:
        device->StartRecord(object, start, end);
        break;
    case RunKind::ComposePlay:
        device->StartComposePlay(object, start, end);
        break;
    }
    // The root is kept rather than the object, so IsPlaying can match any object whose root is the
    // same.
    PlayedRoot = RootOf(object);
}

void TIOController::Record(TAbstrMusicObject* root, int start, int end)
{
    StartRun(RunKind::Record, root, start, end);
}

void TIOController::Play(TAbstrMusicObject* root, int start, int end)
{
    StartRun(RunKind::Play, root, start, end);
}

void TIOController::PlayWhileComposing(TAbstrMusicObject* object, int start, int end)
{
    if (OnMainThread()) {
        StartRun(RunKind::ComposePlay, object, start, end);
        return;
    }
    // The ports and the clock belong to the main thread. A stop that comes
    // before the call is run cancels it: the object may be gone by then.
    const int stops = Stops;
    QMetaObject::invokeMethod(
        &MainThread,
        [this, object, start, end, stops] {
            if (Stops == stops)
                StartRun(RunKind::ComposePlay, object, start, end);
        },
        Qt::QueuedConnection);
}

void TIOController::SendEvents(MidiEvent* events, int count, bool preview)
{
    if (Current)
        Current->SendEvents(events, count, preview);
}

void TIOController::Pause()
{
    if (Current)
        Current->Pause();
}

void TIOController::Continue()
{
    if (Current)
        Current->Continue();
}

void TIOController::StopIfPlaying(TAbstrMusicObject* root)
{
    if (IsPlaying(root))
        Stop();
}

void TIOController::Stop()
{
    // Counting first makes any compose-play run still queued do nothing when it comes to run.
    ++Stops;
    PlayedRoot = nullptr;
    if (Current)
        Current->Stop();
}

bool TIOController::IsPlaying(TAbstrMusicObject* root)
{
    // A run counts as playing only while the current device reports a position other than -1, so a
    // run that ended by itself reads as stopped though PlayedRoot is still set.
    return root && PlayedRoot && Current && Current->GetPlayPosition() != -1 && RootOf(root) == PlayedRoot;
}
