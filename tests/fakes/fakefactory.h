// A factory for tests: hands out the engine (and the services) it is given,
// does nothing else.
#pragma once

#include <QString>

#include "abstrfactory.h"

class FakeFactory : public TAbstrFactory {
public:
    // GetCompositionEngine returns this as set; it and the three services below stay null until a
    // test assigns them.
    TAbstrCompositionEngine* Engine = nullptr;  // not owned
    TAbstrIOController* AudioController = nullptr;
    TAbstrDBConnect* DBConnection = nullptr;
    TAbstrUndoBuffer* UndoBuffer = nullptr;
    // Both names are returned by reference from GetPictureFileName and GetOpenedFileName, so the
    // references stay valid as long as the factory, and a test sets the text before the code under
    // test asks.
    QString PictureFileName;
    QString OpenedFileName;

    void RegisterService(const QString&, void*) override {}
    // The calls with no matching field answer null or 0, so code under test that asks for them
    // gets nothing.
    QCoreApplication* GetApplication() override { return nullptr; }
    TAbstrIOController* GetAudioController() override { return AudioController; }
    TAbstrCompositionEngine* GetCompositionEngine() override { return Engine; }
    TAbstrDBConnect* GetDataDBConnection() override { return DBConnection; }
    void* GetScriptEngine() override { return nullptr; }
    TAbstrUndoBuffer* GetUndoBuffer() override { return UndoBuffer; }
    TMaxMidi* GetMaxMidi() override { return nullptr; }
    TMaxMidiSMF* GetMaxMidiSMF() override { return nullptr; }
    TAbstrEventFilter* GetEventFilter() override { return nullptr; }
    TAbstrEditor* GetEditor(int) override { return nullptr; }
    TAbstrAnalysis* GetAnalysis(int) override { return nullptr; }
    // Zero views, so code that walks the views finds none.
    int GetViewCount() override { return 0; }
    QAction* CreateViewMenuItem(QObject*, int) override { return nullptr; }
    int ShowSetUpDialog() override { return 0; }
    void RegisterComponent(int, int, const char*, TModuleHandle) override {}
    int ShowHelp(int) override { return 0; }
    void SetDefaultView(int) override {}
    // Creating, opening and inserting answer null, so code under test that tries to make objects
    // through the factory gets none.
    TAbstrMusicObject* NewComposition() override { return nullptr; }
    void OpenView(TAbstrMusicObject*, int) override {}
    TAbstrMusicObject* CreateMusicObject(TAbstrParameters*) override { return nullptr; }
    TAbstrMusicObject* NewComponent(TAbstrMusicObject*) override { return nullptr; }
    TAbstrParameters* CreateParameters(int, TAbstrMusicObject*) override { return nullptr; }
    TAbstrMusicObject* InsertAlgorithm(TAbstrMusicObject*, int) override { return nullptr; }
    TAbstrMusicObject* OpenFromDialog() override { return nullptr; }
    TAbstrMusicObject* OpenFile(const QString&) override { return nullptr; }
    const QString& GetOpenedFileName() override { return OpenedFileName; }
    // The argument is ignored; every call answers the same string.
    const QString& GetPictureFileName(const QString*) override { return PictureFileName; }
    void SaveAs(TAbstrMusicObject*) override {}
    void Save(const QString&, TAbstrMusicObject*) override {}
    void MakeDeltaTimes(MidiEvent*, int) override {}
};
