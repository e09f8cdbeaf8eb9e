// The runtime libraries of the program, loaded by name from the tool's own
// folder in the program's order: the composition database, the MIDI toolkit
// (without ports: the tool opens no device), the factory (told to open no
// view windows) with the algorithms of "Plugins" registered, the undo buffer
// and the event filter of "Editors", the composition engine, and the
// input/output controller when it is there. For a record run the toolkit
// is one of in-memory ports instead, whose clock the tool steps.
#pragma once

#include <QString>
#include <vector>

class QLibrary;
class TAbstrCompositionEngine;
class TAbstrDBConnect;
class TAbstrEventFilter;
class TAbstrFactory;
class TAbstrIOController;
class TAbstrUndoBuffer;
class KVMemoryMidiPorts;
class TMaxMidi;

class TToolRuntime {
public:
    explicit TToolRuntime(const QString& programFolder);
    ~TToolRuntime();
    TToolRuntime(const TToolRuntime&) = delete;
    TToolRuntime& operator=(const TToolRuntime&) = delete;

    // The composition database, made ready: one that cannot be used says so
    // once, and the tool goes on without it, as the program does. False
    // with Error when its library or getter fails.
    bool LoadDatabase();
    // False with Error saying which library or getter failed.
    bool Load();

    QString Error;
    // Set before Load: a toolkit of one memory output "Memory Out" and one
    // memory input "Memory In", both chosen in the devices form for this
    // run only (the stored choices stay as they are).
    bool MemoryPorts = false;
    TMaxMidi* MaxMidi = nullptr;
    KVMemoryMidiPorts* Ports = nullptr;
    TAbstrFactory* Factory = nullptr;
    TAbstrCompositionEngine* Engine = nullptr;

    // The path of a file of the program's folder, its parts matched without
    // regard to case as the program does; empty when there is none.
    static QString FindProgramFile(const QString& folder, const QString& relative);

private:
    // The getter of a library, loading the library on its first use; null
    // with Error set when the file or the getter is missing.
    void* Resolve(const QString& file, const char* getter);
    // Keeps the first failure's text; false.
    bool Fail(const QString& text);

    QString Folder;
    TAbstrDBConnect* Database = nullptr;
    // The libraries stay loaded until the process ends: the objects their
    // getters handed out live as long.
    std::vector<std::pair<QString, QLibrary*>> Libraries;
};
