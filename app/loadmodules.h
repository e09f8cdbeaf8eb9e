// The libraries the program binds by name at start: each is loaded once from
// the program's own folder by absolute path (never through the library search
// path), its getter looked up by name, and all are unloaded in a fixed order
// at the end. The start-up road turns a missing library or a null getter
// result into the user's message and a program that ends before its window.
#pragma once

#include <QString>
#include <cstdint>
#include <stdexcept>

class QLibrary;
class QWidget;
class TAbstrCompositionEngine;
class TAbstrDBConnect;
class TAbstrEventFilter;
class TAbstrFactory;
class TAbstrIOController;
class TAbstrUndoBuffer;
class TMaxMidi;
class TMaxMidiSMF;

// A failed step of the start-up road, carrying the text the user sees.
class ELoadException : public std::runtime_error {
public:
    explicit ELoadException(const QString& text);
    QString Text;
};

// Helplink's entry: (owner window or null, file name, command, data).
using THtmlHelpProc = intptr_t (*)(QWidget* owner, const char* file, int command, intptr_t data);

class TModuleLoader {
public:
    // The module slots, one per library file.
    enum TSlot { smDataDB, smMaxMidi, smFactory, smEngine, smAudCont, smUndoDB, smFilter, smHelplink,
                 smSlotCount };

    // programFolder: where the program's libraries lie (the executable's own
    // folder in the program; a laid-out folder in tests).
    explicit TModuleLoader(const QString& programFolder);
    ~TModuleLoader();
    TModuleLoader(const TModuleLoader&) = delete;
    TModuleLoader& operator=(const TModuleLoader&) = delete;

    const QString& ProgramFolder() const { return FProgramFolder; }

    TAbstrDBConnect* LoadDBConnect();
    TMaxMidi* LoadMaxMidi();
    TMaxMidiSMF* LoadMaxMidiSMF(TMaxMidi* midi);
    TAbstrFactory* LoadKVFactory(TMaxMidi* midi, TMaxMidiSMF* smf);
    TAbstrUndoBuffer* LoadUndoBuffer(TAbstrFactory* factory);
    TAbstrEventFilter* LoadEditFilter(TAbstrFactory* factory);
    TAbstrCompositionEngine* LoadCompositionEngine(TAbstrFactory* factory);
    TAbstrIOController* LoadIOController(TAbstrFactory* factory);
    // The help entry, or null when Helplink or its entry is missing (no
    // message: help is optional).
    THtmlHelpProc LoadHelplink();

    // The runtime and outside libraries, in the order that lets each go
    // before what it uses; then the database, then Helplink.
    void UnloadModules();
    void UnloadDBConnect();
    void UnloadHelplink();

    bool IsLoaded(TSlot slot) const;
    // How often the slot's file was loaded (a library is loaded only once).
    int LoadCount(TSlot slot) const { return FLoadCount[slot]; }
    // The file of a slot relative to the program folder.
    static QString FileOf(TSlot slot);
    // The absolute path of a file of the program folder, found without regard
    // to case; empty when there is none.
    static QString FindProgramFile(const QString& folder, const QString& relative);

private:
    // Loads the slot's file when not loaded yet; shows the package error and
    // answers null on failure (quietly for Helplink).
    void* Resolve(TSlot slot, const char* getter);
    void Unload(TSlot slot);

    QString FProgramFolder;
    QLibrary* FModules[smSlotCount] = {};
    void* FPins[smSlotCount] = {};  // our own reference to each loaded file
    int FLoadCount[smSlotCount] = {};
};

// What the start-up road hands the main window.
struct TRuntimeLibraries {
    TAbstrFactory* Factory = nullptr;
    TAbstrCompositionEngine* Engine = nullptr;
    TAbstrIOController* IOController = nullptr;
};

// The start-up road: toolkit, factory (which gets the database connection as
// "DataDBConnection"), undo buffer, event filter, engine, controller, each
// only when the ones before succeeded. A failure is shown to the user and
// answers false; so is any other error, so that a start never ends silently.
bool LoadRuntimeLibraries(TModuleLoader& loader, TAbstrDBConnect* dbConnection,
                          TRuntimeLibraries& out);

// The program's export of the factory's getter, for libraries that reach the
// factory through the program: the factory of the program's loader (the
// first loader made and still alive), null without one or when the factory
// cannot be had.
extern "C" __attribute__((visibility("default"))) TAbstrFactory* LoadKVFactory(TMaxMidi* midi,
                                                                             TMaxMidiSMF* smf);

// The texts of the road's failures.
extern const char* const kvLoadErrorMaxMidi;
extern const char* const kvLoadErrorMaxMidiSMF;
extern const char* const kvLoadErrorFactory;
extern const char* const kvLoadErrorUndoBuffer;
extern const char* const kvLoadErrorEventFilter;
extern const char* const kvLoadErrorEngine;
extern const char* const kvLoadErrorController;
