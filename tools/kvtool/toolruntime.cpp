#include "toolruntime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <dlfcn.h>
#include <memory>

#include "abstrdbconnect.h"
#include "abstrfactory.h"
#include "kvalgorithmscan.h"
#include "kvprogramfiles.h"
#include "maxmidi.h"
#include "maxmidimemory.h"

namespace {

// The getters, with the program's signatures.
using TGetDBConnect = TAbstrDBConnect* (*)();
using TSetWithoutDevices = void (*)(int);
using TGetMaxMidi = TMaxMidi* (*)();
using TGetMaxMidiSMF = TMaxMidiSMF* (*)(TMaxMidi*);
using TGetFactory = TAbstrFactory* (*)(TMaxMidi*, TMaxMidiSMF*);
using TSetWithoutViews = void (*)(int);
using TGetUndoBuffer = TAbstrUndoBuffer* (*)(TAbstrFactory*);
using TGetEditFilter = TAbstrEventFilter* (*)(TAbstrFactory*);
using TGetCompositionEngine = TAbstrCompositionEngine* (*)(TAbstrFactory*);
using TGetIOController = TAbstrIOController* (*)(TAbstrFactory*);

// The memory toolkit of a record run outlives the ports the device module
// opens on it, which that module closes as the application goes: it is
// freed at the end of the process. Made before the device module is loaded,
// it goes after that module's own objects.
std::unique_ptr<TMaxMidi>& memoryToolkit()
{
    static std::unique_ptr<TMaxMidi> toolkit;
    return toolkit;
}

}  // namespace

TToolRuntime::TToolRuntime(const QString& programFolder)
    : Folder(QDir::cleanPath(QDir(programFolder).absolutePath()))
{
}

TToolRuntime::~TToolRuntime()
{
    for (auto& entry : Libraries)
        delete entry.second;  // deleting a QLibrary leaves the library loaded
}

QString TToolRuntime::FindProgramFile(const QString& folder, const QString& relative)
{
    return KVFindProgramFile(folder, relative);
}

void* TToolRuntime::Resolve(const QString& file, const char* getter)
{
    QLibrary* library = nullptr;
    for (auto& entry : Libraries)
        if (entry.first == file)
            library = entry.second;
    if (!library) {
        const QString path = FindProgramFile(Folder, file);
        if (path.isEmpty()) {
            Fail(QStringLiteral("%1 is missing from %2").arg(file, Folder));
            return nullptr;
        }
        library = new QLibrary(path);
        if (!library->load()) {
            Fail(library->errorString());
            delete library;
            return nullptr;
        }
        Libraries.emplace_back(file, library);
        // Another QLibrary of the same file unloads it for every holder (the
        // factory opens every library of "Editors" and frees those that are
        // not edit modules, while the undo buffer's getter runs): a reference
        // of our own keeps it mapped until the process ends.
        dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
    }
    void* proc = reinterpret_cast<void*>(library->resolve(getter));
    if (!proc)
        Fail(QStringLiteral("%1 has no %2").arg(file, QString::fromLatin1(getter)));
    return proc;
}

bool TToolRuntime::Fail(const QString& text)
{
    if (Error.isEmpty())
        Error = text;
    return false;
}

bool TToolRuntime::LoadDatabase()
{
    if (Database)
        return true;
    auto getDB = reinterpret_cast<TGetDBConnect>(Resolve(QStringLiteral("KVCmpDataDB.so"), "KV_GetDBConnect"));
    Database = getDB ? getDB() : nullptr;
    if (!Database)
        return Fail(QStringLiteral("The composition database cannot be opened"));
    // A first reading makes the file ready, as the program's start does.
    QString unused;
    Database->GetSetting(QStringLiteral("MIDI_OUT"), unused);
    return true;
}

bool TToolRuntime::Load()
{
    if (!LoadDatabase())
        return false;
    TAbstrDBConnect* db = Database;

    // The tool plays nothing: its toolkit has no ports, so that no MIDI or
    // audio device is opened, whatever output the program has stored.
    const QString toolkit = QStringLiteral("libKVMaxMidi.so");
    auto withoutDevices = reinterpret_cast<TSetWithoutDevices>(Resolve(toolkit, "KV_SetWithoutDevices"));
    if (!withoutDevices)
        return false;
    withoutDevices(1);
    auto getMidi = reinterpret_cast<TGetMaxMidi>(Resolve(toolkit, "KV_GetMaxMidi"));
    TMaxMidi* midi = nullptr;
    if (MemoryPorts) {
        KVMaxMidiSetup setup;
        setup.ManualClock = true;
        auto ports = std::make_unique<KVMemoryMidiPorts>(QStringList{QStringLiteral("Memory Out")},
                                                         QStringList{QStringLiteral("Memory In")});
        Ports = ports.get();
        setup.Ports.push_back(std::move(ports));
        memoryToolkit() = std::make_unique<TMaxMidi>(std::move(setup));
        midi = memoryToolkit().get();
    } else {
        midi = getMidi ? getMidi() : nullptr;
    }
    MaxMidi = midi;
    auto getSMF = reinterpret_cast<TGetMaxMidiSMF>(Resolve(toolkit, "KV_GetMaxMidiSMF"));
    TMaxMidiSMF* smf = midi && getSMF ? getSMF(midi) : nullptr;
    if (!midi || !smf)
        return Fail(QStringLiteral("Error loading MaxMidi..."));

    const QString factoryFile = QStringLiteral("KVFactry.so");
    auto withoutViews = reinterpret_cast<TSetWithoutViews>(Resolve(factoryFile, "KV_SetWithoutViews"));
    auto getFactory = reinterpret_cast<TGetFactory>(Resolve(factoryFile, "KV_GetFactory"));
    if (!withoutViews || !getFactory)
        return false;
    withoutViews(1);
    Factory = getFactory(midi, smf);
    if (!Factory)
        return Fail(QStringLiteral("Error loading Korvane Factory..."));
    Factory->RegisterService(QStringLiteral("DataDBConnection"), db);
    // The algorithms of "Plugins" are known to the factory as the program's
    // palette makes them known, so projects holding them open and compose.
    kvplugin::ScanAlgorithmModules(QDir(Folder).filePath(QStringLiteral("Plugins")), Factory, nullptr);

    auto getUndo = reinterpret_cast<TGetUndoBuffer>(Resolve(QStringLiteral("Editors/KVUndoDB.so"), "KV_GetUndoBuffer"));
    if (!getUndo || !getUndo(Factory))
        return Fail(QStringLiteral("Error loading Undo Buffer..."));
    auto getFilter = reinterpret_cast<TGetEditFilter>(Resolve(QStringLiteral("Editors/KVFilter.so"), "KV_GetEditFilter"));
    if (!getFilter || !getFilter(Factory))
        return Fail(QStringLiteral("Error loading Event Filter..."));
    auto getEngine =
        reinterpret_cast<TGetCompositionEngine>(Resolve(QStringLiteral("KVCmpEng.so"), "KV_GetCompositionEngine"));
    Engine = getEngine ? getEngine(Factory) : nullptr;
    if (!Engine)
        return Fail(QStringLiteral("Error loading Composition Engine..."));
    // The program cannot start without the controller; the tool plays
    // nothing and goes on without one.
    const QString controller = QStringLiteral("KVAudCont.so");
    if (!FindProgramFile(Folder, controller).isEmpty()) {
        // The devices form reads its port choices as it is made: the memory
        // ports are chosen for this run, and the user's choices put back.
        const QString portKeys[] = {QStringLiteral("MIDI_OUT"), QStringLiteral("MIDI_IN")};
        QString stored[2];
        if (MemoryPorts)
            for (int i = 0; i < 2; ++i) {
                db->GetSetting(portKeys[i], stored[i]);
                db->SetSetting(portKeys[i], QStringLiteral("0"));
            }
        auto getController = reinterpret_cast<TGetIOController>(Resolve(controller, "KV_GetIOController"));
        const bool loaded = getController && getController(Factory);
        if (MemoryPorts)
            for (int i = 0; i < 2; ++i)
                db->SetSetting(portKeys[i], stored[i]);
        if (!loaded)
            return Fail(QStringLiteral("Error loading Device Controller..."));
    }
    return true;
}
