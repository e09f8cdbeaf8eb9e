// The factory: the one process-wide object through which the program and the
// plug-ins reach the named services, the kinds of the plug-in folders, the
// creation of objects and algorithms, the view, edit and analysis modules,
// and the project and MIDI files.
#pragma once

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <stdexcept>
#include <vector>

#include "abstrfactory.h"
#include "kvexport.h"

class QLibrary;
class TAbstrMusicForm;
class TNewObjectForm;
class TSetUpForm;

// One registered kind of object or algorithm.
struct KV_API TRegistrationInfo {
    int UniqueID = 0;
    int ObjectFlags = 0;
    TModuleHandle Module = nullptr;  // owned; null until first needed
    QString Name;                    // display name (empty for algorithms)
    QString FileName;                // full path of the plug-in file
};

// A failure that the factory passes to its caller ("Composition Header Error").
class KV_API EFactoryError : public std::runtime_error {
public:
    explicit EFactoryError(const char* what) : std::runtime_error(what) {}
};

class KV_API TFactory : public TAbstrFactory {
public:
    TFactory(TMaxMidi* midi, TMaxMidiSMF* smf);
    TFactory(const TFactory&) = delete;
    TFactory& operator=(const TFactory&) = delete;

    void RegisterService(const QString& name, void* service) override;
    QCoreApplication* GetApplication() override;
    TAbstrIOController* GetAudioController() override;
    TAbstrCompositionEngine* GetCompositionEngine() override;
    TAbstrDBConnect* GetDataDBConnection() override;
    void* GetScriptEngine() override;
    TAbstrUndoBuffer* GetUndoBuffer() override;
    TMaxMidi* GetMaxMidi() override;
    TMaxMidiSMF* GetMaxMidiSMF() override;
    TAbstrEventFilter* GetEventFilter() override;
    TAbstrEditor* GetEditor(int index) override;
    TAbstrAnalysis* GetAnalysis(int index) override;
    int GetViewCount() override;
    QAction* CreateViewMenuItem(QObject* owner, int index) override;
    int ShowSetUpDialog() override;
    void RegisterComponent(int uniqueID, int objectFlags, const char* fileName,
                           TModuleHandle module) override;
    int ShowHelp(int uniqueID) override;
    void SetDefaultView(int index) override;
    TAbstrMusicObject* NewComposition() override;
    void OpenView(TAbstrMusicObject* obj, int index) override;
    TAbstrMusicObject* CreateMusicObject(TAbstrParameters* parms) override;
    TAbstrMusicObject* NewComponent(TAbstrMusicObject* parent) override;
    TAbstrParameters* CreateParameters(int uniqueID, TAbstrMusicObject* owner) override;
    TAbstrMusicObject* InsertAlgorithm(TAbstrMusicObject* target, int uniqueID) override;
    TAbstrMusicObject* OpenFromDialog() override;
    TAbstrMusicObject* OpenFile(const QString& path) override;
    const QString& GetPictureFileName(const QString* name) override;
    void SaveAs(TAbstrMusicObject* root) override;
    void Save(const QString& fileName, TAbstrMusicObject* root) override;
    void MakeDeltaTimes(MidiEvent* events, int count) override;
    const QString& GetOpenedFileName() override { return OpenedFileName; }

    virtual ~TFactory();
    virtual TAbstrMusicObject* CreateComponent(int uniqueID, TAbstrMusicObject* parent,
                                               bool withTracks);

    TRegistrationInfo* FindRegistration(int uniqueID);
    TRegistrationInfo* FindKindByFlags(int mask);
    const std::vector<TRegistrationInfo*>& GetRegistry() const { return Registry; }

    // A parentless leaf for 0, a parentless container for 1, null otherwise.
    TAbstrMusicObject* NewMusicObjectOfKind(int kind);
    // Beeps and says so when obj's tree already holds a kind of that id.
    bool HasInstance(TAbstrMusicObject* obj, int uniqueID);
    TAbstrMusicObject* ReadTemplate(TAbstrMusicObject* into, const QString& path);

    int GetViewUniqueID(int viewIndex);
    TAbstrMusicForm* RestoreViewByID(TAbstrMusicObject* obj, int viewModuleID);
    void EndForcedView() { ForcedViewIndex = -1; }

    // Stops a composition run on obj's tree, so that the tree can change
    // under the compose worker.
    void StopComposing(TAbstrMusicObject* obj);

    // Records a kind's display name and lists it in the "Composition
    // Components" dialog; a null icon lists the placeholder.
    void AddToComponentList(int uniqueID, const QString& name, const QPixmap& icon);

    // Loads a module file of the program's folders by its absolute path;
    // null for a file outside them, a missing file or one that fails to load.
    TModuleHandle LoadModuleFile(const QString& path) const;
    static void FreeModule(TModuleHandle module);

    const QString& GetProgramFolder() const { return ProgramFolder; }
    const QString& GetCurrentFolder() const { return CurrentFolder; }
    // True for a file of the sample projects or templates shipped beside
    // the program: the user's work is never saved over one of them.
    bool IsShippedFile(const QString& path) const;
    TSetUpForm* GetSetUpForm() const;
    TNewObjectForm* GetNewObjectForm() const;

    // Set when no view module is the general editor: the program must end
    // (the application has been told to quit once its event loop runs).
    bool TerminateRequested() const { return Terminating; }
    void RequestTermination(const QString& message);

    // The factory the tree's nodes report to (the last one built).
    static TFactory* Current();

private:
    static void ReleaseCurrentForms();
    void ReleaseForms();

    void ScanAnalysis();
    void ScanComponents();
    void ScanEditors(TAbstrUndoBuffer* undo);
    void ScanEditModule(const QString& path, TAbstrUndoBuffer* undo);
    // Loads the module of an entry on demand; false when it cannot be had.
    bool EnsureModule(TRegistrationInfo& entry);
    // Makes an instrument from the "AudioController" for a new object.
    void AttachInstrument(TAbstrParameters* parms);
    // Opens a view on obj: the forced view module when set, else the default.
    void OpenNewView(TAbstrMusicObject* obj);
    TAbstrMusicObject* ComponentOf(TRegistrationInfo& kind, TAbstrMusicObject* parent,
                                   bool withTracks);
    void AddDefaultTracks(TAbstrMusicObject* composition);
    // Brings forward the window of a composition whose file an open named,
    // instead of reading the file again; its composition.
    TAbstrMusicObject* ShowOpenFile(TAbstrMusicForm* view);
    // Save's writing: true when the file was written.
    bool SaveFile(const QString& fileName, TAbstrMusicObject* root);

    std::vector<TRegistrationInfo*> Registry;
    void* ScriptEngine = nullptr;
    TAbstrCompositionEngine* CompositionEngine = nullptr;
    TAbstrIOController* AudioController = nullptr;
    TMaxMidi* MaxMidi;
    TMaxMidiSMF* MaxMidiSMF;
    TAbstrUndoBuffer* UndoBuffer = nullptr;
    TAbstrEventFilter* EventFilter = nullptr;
    TAbstrDBConnect* DataDBConnection = nullptr;
    // Top-level dialogs: they go with the application (or with the factory
    // when it goes first), since no widget may outlive the application. A
    // user that frees one first leaves a null pointer here.
    QPointer<TSetUpForm> SetUpForm;
    QPointer<TNewObjectForm> NewObjectForm;
    QString CurrentFolder;
    std::vector<TAbstrEditor*> Editors;      // the modules keep them
    std::vector<TAbstrAnalysis*> Analyses;   // the modules keep them
    std::vector<TModuleHandle> Modules;      // edit and analysis modules
    int ForcedViewIndex = -1;

    QString ProgramFolder;
    QString PictureFileName;
    // The folder of the last file the user saved or opened through the
    // dialogs; Save As of a new composition starts there.
    QString LastFolder;
    // The file the last open read, for the caller's list of recent files.
    QString OpenedFileName;
    bool Terminating = false;
};
