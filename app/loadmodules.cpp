// The libraries the program binds by name, and the start-up road.
#include "loadmodules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <dlfcn.h>

#include "abstrfactory.h"
#include "kvmessages.h"
#include "kvprogramfiles.h"

const char* const kvLoadErrorMaxMidi = "Error loading MaxMidi...";
const char* const kvLoadErrorMaxMidiSMF = "Error loading MaxMidiSMF...";
const char* const kvLoadErrorFactory = "Error loading Korvane Factory...";
const char* const kvLoadErrorUndoBuffer = "Error loading Undo Buffer...";
const char* const kvLoadErrorEventFilter = "Error loading Event Filter...";
const char* const kvLoadErrorEngine = "Error loading Composition Engine...";
const char* const kvLoadErrorController = "Error loading Device Controller...";

namespace {

// Shown, followed by the error's own text, when the start fails for a reason
// that is not a library of the road.
const char* const startUpFailed = "Korvane could not start: ";

using TGetDBConnect = TAbstrDBConnect* (*)();
using TGetMaxMidi = TMaxMidi* (*)();
using TGetMaxMidiSMF = TMaxMidiSMF* (*)(TMaxMidi*);
using TGetFactory = TAbstrFactory* (*)(TMaxMidi*, TMaxMidiSMF*);
using TGetUndoBuffer = TAbstrUndoBuffer* (*)(TAbstrFactory*);
using TGetEditFilter = TAbstrEventFilter* (*)(TAbstrFactory*);
using TGetCompositionEngine = TAbstrCompositionEngine* (*)(TAbstrFactory*);
using TGetIOController = TAbstrIOController* (*)(TAbstrFactory*);

// The loader behind the program's export.
TModuleLoader* programLoader = nullptr;

}  // namespace

// Text keeps the message as a QString for the user; what() carries the same text as std::string,
// so a handler that catches only std::exception still gets it.
ELoadException::ELoadException(const QString& text)
    : std::runtime_error(text.toStdString()), Text(text)
{
}

TModuleLoader::TModuleLoader(const QString& programFolder)
    : FProgramFolder(QDir::cleanPath(QDir(programFolder).absolutePath()))
{
    // Only the first loader made backs the exported getter. A second loader built while the first
    // lives is never reached through the export; once the first is destroyed, the export answers
    // null until another loader is constructed.
    if (!programLoader)
        programLoader = this;
}

TModuleLoader::~TModuleLoader()
{
    if (programLoader == this)
        programLoader = nullptr;
    // Libraries stay mapped when the loader goes without unloading them: the
    // objects their getters handed out may still be in use.
    for (QLibrary*& module : FModules) {
        // Deleting the QLibrary object without unload() leaves the file mapped, and the pins are
        // not closed here either.
        delete module;
        module = nullptr;
    }
}

QString TModuleLoader::FileOf(TSlot slot)
{
    // Paths are relative to the program folder; the undo buffer and the filter lie in its Editors
    // subfolder, and smSlotCount gives an empty name.
    switch (slot) {
    case smDataDB: return QStringLiteral("KVCmpDataDB.so");
    case smMaxMidi: return QStringLiteral("libKVMaxMidi.so");
    case smFactory: return QStringLiteral("KVFactry.so");
    case smEngine: return QStringLiteral("KVCmpEng.so");
    case smAudCont: return QStringLiteral("KVAudCont.so");
    case smUndoDB: return QStringLiteral("Editors/KVUndoDB.so");
    case smFilter: return QStringLiteral("Editors/KVFilter.so");
    case smHelplink: return QStringLiteral("libHelplink.so");
    case smSlotCount: break;
    }
    return {};
}

QString TModuleLoader::FindProgramFile(const QString& folder, const QString& relative)
{
    return KVFindProgramFile(folder, relative);
}

void* TModuleLoader::Resolve(TSlot slot, const char* getter)
{
    // Helplink is optional, so its failures show nothing; every other slot reports file-not-found,
    // load errors and thrown std::exceptions to the user.
    const bool quiet = slot == smHelplink;
    try {
        // A slot is loaded at most once: later getters of the same slot, such as LoadMaxMidi and
        // LoadMaxMidiSMF on smMaxMidi, reuse the QLibrary and only resolve another name.
        if (!FModules[slot]) {
            const QString path = FindProgramFile(FProgramFolder, FileOf(slot));
            if (path.isEmpty()) {
                if (!quiet)
                    kvShowMessage(QStringLiteral("Cannot load library %1: file not found")
                                      .arg(QDir(FProgramFolder).filePath(FileOf(slot))));
                return nullptr;
            }
            auto* module = new QLibrary(path);
            // Counted before load(), so a failed attempt counts too; a slot that failed stays
            // empty and is tried, and counted, again on the next call.
            ++FLoadCount[slot];
            if (!module->load()) {
                if (!quiet)
                    kvShowMessage(module->errorString());
                // The failed QLibrary is not kept, so IsLoaded stays false for the slot.
                delete module;
                return nullptr;
            }
            FModules[slot] = module;
            // Another QLibrary of the same file (the factory scans the
            // "Editors" folder and frees what it does not use) unloads the
            // file for every holder; a reference of our own keeps it mapped
            // while the program runs.
            FPins[slot] = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
        }
        // The getter's address, or null when the name is not exported; a missing symbol shows no
        // message.
        return reinterpret_cast<void*>(FModules[slot]->resolve(getter));
    } catch (const std::exception& e) {
        if (!quiet)
            kvShowMessage(QString::fromLocal8Bit(e.what()));
    } catch (...) {
    }
    return nullptr;
}

TAbstrDBConnect* TModuleLoader::LoadDBConnect()
{
    auto getter = reinterpret_cast<TGetDBConnect>(Resolve(smDataDB, "KV_GetDBConnect"));
    // A null getter means the load failed and, outside Helplink, was already reported; null passes
    // up, and LoadRuntimeLibraries turns it into its step's message.
    return getter ? getter() : nullptr;
}

TMaxMidi* TModuleLoader::LoadMaxMidi()
{
    auto getter = reinterpret_cast<TGetMaxMidi>(Resolve(smMaxMidi, "KV_GetMaxMidi"));
    return getter ? getter() : nullptr;
}

TMaxMidiSMF* TModuleLoader::LoadMaxMidiSMF(TMaxMidi* midi)
{
    auto getter = reinterpret_cast<TGetMaxMidiSMF>(Resolve(smMaxMidi, "KV_GetMaxMidiSMF"));
    return getter ? getter(midi) : nullptr;
}

TAbstrFactory* TModuleLoader::LoadKVFactory(TMaxMidi* midi, TMaxMidiSMF* smf)
{
    auto getter = reinterpret_cast<TGetFactory>(Resolve(smFactory, "KV_GetFactory"));
    return getter ? getter(midi, smf) : nullptr;
}

TAbstrFactory* LoadKVFactory(TMaxMidi* midi, TMaxMidiSMF* smf)
{
    try {
        // The export goes through the shared loader, so the factory library is loaded only once
        // even when a library calls it; each call runs the getter again.
        return programLoader ? programLoader->LoadKVFactory(midi, smf) : nullptr;
    } catch (...) {
        return nullptr;  // no exception leaves an export
    }
}

TAbstrUndoBuffer* TModuleLoader::LoadUndoBuffer(TAbstrFactory* factory)
{
    auto getter = reinterpret_cast<TGetUndoBuffer>(Resolve(smUndoDB, "KV_GetUndoBuffer"));
    return getter ? getter(factory) : nullptr;
}

TAbstrEventFilter* TModuleLoader::LoadEditFilter(TAbstrFactory* factory)
{
    auto getter = reinterpret_cast<TGetEditFilter>(Resolve(smFilter, "KV_GetEditFilter"));
    return getter ? getter(factory) : nullptr;
}

TAbstrCompositionEngine* TModuleLoader::LoadCompositionEngine(TAbstrFactory* factory)
{
    auto getter = reinterpret_cast<TGetCompositionEngine>(Resolve(smEngine, "KV_GetCompositionEngine"));
    return getter ? getter(factory) : nullptr;
}

TAbstrIOController* TModuleLoader::LoadIOController(TAbstrFactory* factory)
{
    auto getter = reinterpret_cast<TGetIOController>(Resolve(smAudCont, "KV_GetIOController"));
    return getter ? getter(factory) : nullptr;
}

THtmlHelpProc TModuleLoader::LoadHelplink()
{
    return reinterpret_cast<THtmlHelpProc>(Resolve(smHelplink, "HTMLHELP"));
}

bool TModuleLoader::IsLoaded(TSlot slot) const { return FModules[slot] != nullptr; }

void TModuleLoader::Unload(TSlot slot)
{
    // The slot is cleared first so IsLoaded answers false at once; unload() drops the QLibrary's
    // own load before the object is deleted.
    if (QLibrary* module = FModules[slot]) {
        FModules[slot] = nullptr;
        module->unload();
        delete module;
    }
    // The pin goes last, releasing this loader's own reference; a slot whose dlopen answered null
    // has no pin to close.
    if (void* pin = FPins[slot]) {
        FPins[slot] = nullptr;
        dlclose(pin);
    }
}

void TModuleLoader::UnloadModules()
{
    // Exactly the reverse of the load order in LoadRuntimeLibraries: controller, engine, filter,
    // undo buffer, factory, then the toolkit.
    for (TSlot slot : {smAudCont, smEngine, smFilter, smUndoDB, smFactory, smMaxMidi})
        Unload(slot);
}

void TModuleLoader::UnloadDBConnect() { Unload(smDataDB); }

void TModuleLoader::UnloadHelplink() { Unload(smHelplink); }

bool LoadRuntimeLibraries(TModuleLoader& loader, TAbstrDBConnect* dbConnection,
                          TRuntimeLibraries& out)
{
    // Reset so that nothing from an earlier call survives; after a failure, fields filled before
    // the failing step keep their values, so callers go by the return value.
    out = TRuntimeLibraries();
    try {
        TMaxMidi* midi = loader.LoadMaxMidi();
        if (!midi)
            throw ELoadException(QString::fromLatin1(kvLoadErrorMaxMidi));
        TMaxMidiSMF* smf = loader.LoadMaxMidiSMF(midi);
        if (!smf)
            throw ELoadException(QString::fromLatin1(kvLoadErrorMaxMidiSMF));
        out.Factory = loader.LoadKVFactory(midi, smf);
        if (!out.Factory)
            throw ELoadException(QString::fromLatin1(kvLoadErrorFactory));
        // Registered before any library that is given the factory is loaded, so those libraries
        // can find the connection under this name; the connection may be null if the database
        // library failed.
        out.Factory->RegisterService(QStringLiteral("DataDBConnection"), dbConnection);
        // The undo buffer and event filter are only tested for null; their objects are not handed
        // to the caller.
        if (!loader.LoadUndoBuffer(out.Factory))
            throw ELoadException(QString::fromLatin1(kvLoadErrorUndoBuffer));
        if (!loader.LoadEditFilter(out.Factory))
            throw ELoadException(QString::fromLatin1(kvLoadErrorEventFilter));
        out.Engine = loader.LoadCompositionEngine(out.Factory);
        if (!out.Engine)
            throw ELoadException(QString::fromLatin1(kvLoadErrorEngine));
        out.IOController = loader.LoadIOController(out.Factory);
        if (!out.IOController)
            throw ELoadException(QString::fromLatin1(kvLoadErrorController));
        return true;
    } catch (const ELoadException& e) {
        // An ELoadException's text is shown as it stands, other exceptions get the start-up
        // prefix, and an unknown one gets a fixed text; all three fall through to false.
        kvShowMessage(e.Text);
    } catch (const std::exception& e) {
        kvShowMessage(QString::fromLatin1(startUpFailed) + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        kvShowMessage(QString::fromLatin1(startUpFailed) + QStringLiteral("unknown error"));
    }
    return false;
}
