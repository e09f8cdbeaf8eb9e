// The factory interface: services by name, kinds by type id, creation of
// objects and algorithms, menus of views and operations, opening and saving
// files. No virtual destructor: the factory is never deleted through it.
#pragma once

#include <QString>

#include "kvexport.h"
#include "midirecords.h"

class QAction;
class QCoreApplication;
class QLibrary;
class QObject;
class TAbstrCompositionEngine;
class TAbstrDBConnect;
class TAbstrEditor;
class TAbstrAnalysis;
class TAbstrEventFilter;
class TAbstrIOController;
class TAbstrMusicObject;
class TAbstrParameters;
class TAbstrUndoBuffer;
class TMaxMidi;
class TMaxMidiSMF;

using TModuleHandle = QLibrary*;

class KV_API TAbstrFactory {
public:
    virtual void RegisterService(const QString& name, void* service) = 0;
    virtual QCoreApplication* GetApplication() = 0;
    virtual TAbstrIOController* GetAudioController() = 0;
    virtual TAbstrCompositionEngine* GetCompositionEngine() = 0;
    virtual TAbstrDBConnect* GetDataDBConnection() = 0;
    virtual void* GetScriptEngine() = 0;
    virtual TAbstrUndoBuffer* GetUndoBuffer() = 0;
    virtual TMaxMidi* GetMaxMidi() = 0;
    virtual TMaxMidiSMF* GetMaxMidiSMF() = 0;
    virtual TAbstrEventFilter* GetEventFilter() = 0;
    virtual TAbstrEditor* GetEditor(int index) = 0;
    virtual TAbstrAnalysis* GetAnalysis(int index) = 0;
    virtual int GetViewCount() = 0;
    virtual QAction* CreateViewMenuItem(QObject* owner, int index) = 0;
    virtual int ShowSetUpDialog() = 0;
    virtual void RegisterComponent(int uniqueID, int objectFlags, const char* fileName,
                                   TModuleHandle module) = 0;
    virtual int ShowHelp(int uniqueID) = 0;
    virtual void SetDefaultView(int index) = 0;
    virtual TAbstrMusicObject* NewComposition() = 0;
    virtual void OpenView(TAbstrMusicObject* obj, int index) = 0;
    virtual TAbstrMusicObject* CreateMusicObject(TAbstrParameters* parms) = 0;
    virtual TAbstrMusicObject* NewComponent(TAbstrMusicObject* parent) = 0;
    virtual TAbstrParameters* CreateParameters(int uniqueID, TAbstrMusicObject* owner) = 0;
    virtual TAbstrMusicObject* InsertAlgorithm(TAbstrMusicObject* target, int uniqueID) = 0;
    virtual TAbstrMusicObject* OpenFromDialog() = 0;
    virtual TAbstrMusicObject* OpenFile(const QString& path) = 0;
    virtual const QString& GetPictureFileName(const QString* name) = 0;
    virtual void SaveAs(TAbstrMusicObject* root) = 0;
    virtual void Save(const QString& fileName, TAbstrMusicObject* root) = 0;
    virtual void MakeDeltaTimes(MidiEvent* events, int count) = 0;
    // The file the last OpenFromDialog or OpenFile read into a composition;
    // empty after one that read nothing. An imported file has no project
    // file name of its own, so the caller learns here what it opened.
    virtual const QString& GetOpenedFileName() = 0;

protected:
    ~TAbstrFactory() = default;
};

// The flag word of a kind (GetObjectFlags, GetParmTypeFlags).
enum TObjectFlags : int {
    obfContainer = 0x2,
    obfComposition = 0x4,
    obfNoteTrack = 0x8,
    obfChordTrack = 0x10,
    obfAlgorithm = 0x20,
    obfControllerTrack = 0x40,
    obfTempoTrack = 0x80,
    obfFixedPosition = 0x1000,
    obfSingleInstance = 0x4000,
    obfNoMergeMode = 0x10000,
    obfNoArrangeMode = 0x20000,
    obfNoIgnoreMode = 0x40000,
    obfNoLoop = 0x80000,
    obfNoPropertiesEditor = 0x100000,
    obfRandomSeed = 0x200000,
    obfNoInstrumentEditor = 0x2000000,
    obfHasInstrument = 0x8000000,
    obfSelectedOnly = 0x20000000,
    obfDefaultKind = 0x40000000,
};

// Messages the tree and the factory send to windows (Qt event types).
enum : int {
    WM_REFRESHVIEW = 0x4891,
    WM_PROJECTOPENED = 0x2421,
};
