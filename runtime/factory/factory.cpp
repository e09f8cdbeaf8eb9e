// The factory object: named services, the kind registry and the folder scans
// of the plug-in modules, and the creation of nodes, parameter objects,
// algorithms and whole compositions. Modules are only ever loaded by
// absolute path from the folders beside the program.
#include "factory.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLibrary>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMetaObject>
#include <QStandardPaths>
#include <memory>
#include <sys/stat.h>

#include "absmusicform.h"
#include "abstrcompenv.h"
#include "abstriocontroller.h"
#include "abstrmusicobject.h"
#include "abstrparameters.h"
#include "csndfiler.h"
#include "factorysetupfrm.h"
#include "kvfactry.h"
#include "kvmessages.h"
#include "kvmodules.h"
#include "kvwindowmessages.h"
#include "midifiler.h"
#include "musiccontainer.h"
#include "musicobject.h"
#include "newobfrm.h"
#include "projectfiler.h"
#include "regularfile.h"

namespace {

const char* const duplicateIDMessage = "Duplicate Object ID in '%1'";
const char* const singleInstanceMessage = "Only one instance of this component type allowed!";
const char* const noAlgorithmMessage = "Unable to create Algorithm!";
const char* const compositionHeaderError = "Composition Header Error";
const char* const templateReadError = "Template File Read Error...";
const char* const fileReadError = "File Read Error...";
const char* const saveError = "Unable to save....";
const char* const replaceQuestion = "%1 already exists.\nDo you want to replace it?";
const char* const changedOnDiskQuestion =
    "%1 has been changed on disk since this composition read or last saved it.\n"
    "Save over it, losing those changes?";
const char* const openElsewhereMessage =
    "%1 is the file of the composition open in the window \"%2\".\nChoose another name, or close that window first.";
const char* const replaceBothQuestion = "%1 and %2 already exist.\nDo you want to replace them?";
const char* const exportNote =
    "%1 was exported: the project itself has not been saved.\nSave it as \"Korvane Project (*.kvp)\" to keep it.";
const char* const exportBothNote =
    "%1 and %2 were exported: the project itself has not been saved.\nSave it as \"Korvane Project (*.kvp)\" to "
    "keep it.";

// Positions of the Save dialog's filters.
const int projectFilterIndex = 1;

const int defaultCompositionMask = obfDefaultKind | obfComposition;
const int defaultNoteTrackMask = obfDefaultKind | obfNoteTrack;
const int defaultTrackCount = 8;

// A module that never answers null must not keep the scan going forever.
const int maxOperationsPerModule = 1024;

TFactory* currentFactory = nullptr;

template <typename Proc>
Proc resolveProc(TModuleHandle module, const char* name)
{
    return module ? reinterpret_cast<Proc>(module->resolve(name)) : nullptr;
}

// The plug-in files of a folder, sorted by name so that every machine scans
// the same way; the suffix is matched without regard to case.
QFileInfoList moduleFiles(const QString& folder, const QString& suffix)
{
    if (folder.isEmpty())
        return {};
    return QDir(folder).entryInfoList({QStringLiteral("*") + suffix}, QDir::Files, QDir::Name);
}

// A module's bitmap: resources of every module share one tree, so each
// module keeps its own under a prefix named after its file.
QPixmap moduleImage(const QString& modulePath, const QString& name)
{
    const QString base = QFileInfo(modulePath).completeBaseName();
    const QStringList prefixes = QDir(QStringLiteral(":/")).entryList(QDir::Dirs);
    for (const QString& prefix : prefixes) {
        if (prefix.compare(base, Qt::CaseInsensitive) != 0)
            continue;
        const QImage image(QStringLiteral(":/") + prefix + QLatin1Char('/') + name);
        if (!image.isNull())
            return QPixmap::fromImage(image);
    }
    return {};
}

QString fileNamePart(const QString& path)
{
    const int slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(slash + 1);
}

// The files a save under this name puts in place: a Csound score brings its
// orchestra, every other kind is one file.
QStringList filesWrittenBy(const QString& name)
{
    if (name.endsWith(QLatin1String(".sco"), Qt::CaseInsensitive))
        return TCSoundFiler::OutputFiles(name);
    return {name};
}

QString folderPart(const QString& path)
{
    const int slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return slash < 0 ? QString() : path.left(slash + 1);
}

// The user's documents folder, or the home folder on a system without one.
QString documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
}

enum class TFileKind { Unknown, Midi, Project };

// What a file to open is: by its first bytes, else by its name, else the
// given guess.
TFileKind fileKindOf(const QString& path, TFileKind guess)
{
    // Only a regular file is looked into: a named pipe would block here. The
    // reader refuses anything else with its reason.
    QFile file;
    QString refused;
    if (kvOpenRegularFile(file, path, refused) == KVFileRefusal::None) {
        const QByteArray magic = file.read(4);
        if (magic == "MThd")
            return TFileKind::Midi;
        if (magic == "KVPR")
            return TFileKind::Project;
    }
    const QString extension = path.right(4).toUpper();
    if (extension == QLatin1String(".MID"))
        return TFileKind::Midi;
    if (extension == QLatin1String(".KVP"))
        return TFileKind::Project;
    return guess;
}

bool isChanged(TAbstrMusicObject* root)
{
    QVariant changed;
    root->GetAttributeValue(QStringLiteral("Changed"), changed);
    return changed.toBool();
}

// A tree just made or read holds nothing the user has yet to save, though
// building it changed its structure.
void markUnchanged(TAbstrMusicObject* root)
{
    root->SetAttributeValue(QStringLiteral("Changed"), QVariant(false));
}

// The hourglass while a file is read or written, in a widget application.
class THourglass {
public:
    THourglass()
    {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            Shown = true;
        }
    }
    ~THourglass() { Restore(); }
    THourglass(const THourglass&) = delete;
    THourglass& operator=(const THourglass&) = delete;
    void Restore()
    {
        if (Shown)
            QGuiApplication::restoreOverrideCursor();
        Shown = false;
    }

private:
    bool Shown = false;
};

// A fixed failure text and, on the next line, the reason when there is one.
QString withReason(const char* text, const QString& reason)
{
    const QString message = QString::fromLatin1(text);
    return reason.isEmpty() ? message : message + QLatin1Char('\n') + reason;
}

// The fixed text with the reason the reader or writer gave (which record,
// what did not fit, the system's error). Called inside a catch block.
QString failureWithReason(const char* text)
{
    QString reason;
    try {
        throw;
    } catch (const std::bad_alloc&) {
        reason = QStringLiteral("Not enough memory");
    } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what()).trimmed();
    } catch (...) {
    }
    return withReason(text, reason);
}

// True when the two paths name one file, through links, relative paths or
// other names of it; for a path that names nothing (yet), when both come to
// the same absolute path.
bool sameFile(const QString& a, const QString& b)
{
    struct stat first, second;
    if (::stat(QFile::encodeName(a).constData(), &first) == 0 &&
        ::stat(QFile::encodeName(b).constData(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

// The window of the open composition whose project file path names: of its
// views, the one the user had last. Null when no open composition has it.
TAbstrMusicForm* viewOfOpenFile(const QString& path)
{
    if (path.isEmpty() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    const auto isOfFile = [&path](QWidget* widget) {
        auto* view = qobject_cast<TAbstrMusicForm*>(widget);
        TAbstrMusicObject* root = view ? RootOf(view->GetRootObject()) : nullptr;
        return root && !root->GetFileName().isEmpty() && sameFile(root->GetFileName(), path) ? view : nullptr;
    };
    for (QWidget* widget : QApplication::allWidgets()) {
        TAbstrMusicForm* view = isOfFile(widget);
        if (!view)
            continue;
        auto* frame = qobject_cast<QMdiSubWindow*>(view->parentWidget());
        if (!frame || !frame->mdiArea())
            return view;
        const QList<QMdiSubWindow*> order = frame->mdiArea()->subWindowList(QMdiArea::ActivationHistoryOrder);
        for (auto it = order.crbegin(); it != order.crend(); ++it)
            if (TAbstrMusicForm* last = isOfFile((*it)->widget()))
                return last;
        return view;
    }
    return nullptr;
}

// The view of another composition than `root` whose project file is one of
// `files`, or null.
TAbstrMusicForm* viewOfOtherComposition(const QStringList& files, TAbstrMusicObject* root)
{
    for (const QString& file : files) {
        TAbstrMusicForm* view = viewOfOpenFile(file);
        if (view && RootOf(view->GetRootObject()) != RootOf(root))
            return view;
    }
    return nullptr;
}

// The window the user sees a view in: its frame inside the main window, or
// its own window.
QWidget* windowOf(TAbstrMusicForm* view)
{
    auto* frame = qobject_cast<QMdiSubWindow*>(view->parentWidget());
    return frame ? static_cast<QWidget*>(frame) : view->window();
}

void bringForward(TAbstrMusicForm* view)
{
    QWidget* top = view->window();
    if (top->isMinimized())
        top->setWindowState(top->windowState() & ~Qt::WindowMinimized);
    top->raise();
    top->activateWindow();
    if (auto* frame = qobject_cast<QMdiSubWindow*>(view->parentWidget())) {
        if (frame->isMinimized())
            frame->showNormal();
        if (QMdiArea* area = frame->mdiArea())
            area->setActiveSubWindow(frame);
    }
}

// A save in place over a file that someone else has changed since this
// composition read or last wrote it (another start of the program, the
// command-line tool, a copy) asks first: their work would be lost without a
// word. A file that is gone, or that the save cannot take, asks nothing:
// the save itself says what it finds. A file the check cannot read counts
// as changed. What the file system says of the file decides without a read
// wherever it can: a save in place costs no second read of a large project.
bool maySaveOver(const QString& fileName, TAbstrMusicObject* root)
{
    auto* node = dynamic_cast<TMusicObject*>(root);
    if (!node || !node->GetFileStamp().Known)
        return true;
    KVFileStamp stamp = node->GetFileStamp();
    const KVFileState state = kvFileStateSince(fileName, stamp);
    if (state != KVFileState::Changed) {
        node->SetFileStamp(stamp);
        return true;
    }
    return kvAsk(QString::fromLatin1(changedOnDiskQuestion).arg(fileName),
                 {QStringLiteral("Save"), QStringLiteral("Cancel")}) == 0;
}

// Frees a composition that never opened: its views are told first that the
// root goes, so that they let go of it instead of freeing it a second time.
void discardComposition(TAbstrMusicObject* root)
{
    if (!root)
        return;
    if (auto* node = dynamic_cast<TMusicObject*>(root))
        for (QWidget* view : node->RegisteredViews())
            kvSendMessage(view, WM_OBJECTDELETED, intptr_t(root), 0);
    delete root;
}

// A new composition read from path by filer: null when nothing could be
// read, with "File Read Error..." shown, and no half-read tree left open.
// `imported`: the file is not a project (a MIDI file), so the composition
// has no project file of its own.
TAbstrMusicObject* readComposition(TFactory& factory, TAbstrKVFiler& filer, const QString& path, bool imported)
{
    TAbstrMusicObject* root = nullptr;
    try {
        filer.SetFileName(path);
        TRegistrationInfo* kind = factory.FindKindByFlags(obfComposition);
        if (!kind)
            return nullptr;
        root = factory.CreateComponent(kind->UniqueID, nullptr, false);
        if (!root)
            return nullptr;
        const QString untitled = root->GetName();
        filer.Read(root);
        // A shipped sample opens as the user's own copy, new and untitled as
        // File > New makes one: with no file name, Save asks where to put it
        // instead of writing over the sample. An imported MIDI file keeps
        // only what a composition holds of it: Save asks for a project file,
        // and the MIDI file is written only when the user chooses it.
        const bool shipped = factory.IsShippedFile(path);
        root->SetName(shipped ? untitled : fileNamePart(path));
        root->SetFileName(shipped || imported ? QString() : path);
        auto* project = dynamic_cast<TProjectFiler*>(&filer);
        if (auto* node = dynamic_cast<TMusicObject*>(root))
            node->SetFileStamp(project && !shipped && !imported ? project->GetStamp() : KVFileStamp());
        markUnchanged(root);
        kvPostMessage(kvMainForm(), WM_PROJECTOPENED, 0, 0);
        return root;
    } catch (const ECSoundNotImplemented&) {
        // Already said; an empty composition named after the score would
        // overwrite it on the next save.
    } catch (...) {
        kvShowMessage(failureWithReason(fileReadError));
    }
    discardComposition(root);
    return nullptr;
}

}  // namespace

TFactory* TFactory::Current() { return currentFactory; }

TFactory::TFactory(TMaxMidi* midi, TMaxMidiSMF* smf)
    : MaxMidi(midi), MaxMidiSMF(smf), ProgramFolder(KVProgramFolder())
{
    currentFactory = this;
    SetUpForm = new TSetUpForm(this);
    NewObjectForm = new TNewObjectForm(this, ProgramFolder);
    // The factory usually lives until its library goes, after the
    // application; its dialogs are freed while the application still exists.
    qAddPostRoutine(&TFactory::ReleaseCurrentForms);
    ScanAnalysis();
    ScanComponents();
}

TFactory::~TFactory()
{
    for (TModuleHandle module : Modules)
        FreeModule(module);
    Modules.clear();
    for (TRegistrationInfo* entry : Registry) {
        FreeModule(entry->Module);
        delete entry;
    }
    Registry.clear();
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    qRemovePostRoutine(&TFactory::ReleaseCurrentForms);
    ReleaseForms();
    if (currentFactory == this)
        currentFactory = nullptr;
}

void TFactory::ReleaseCurrentForms()
{
    if (currentFactory)
        currentFactory->ReleaseForms();
}

void TFactory::ReleaseForms()
{
    // Without an application they were freed with it already.
    if (!QCoreApplication::instance())
        return;
    delete NewObjectForm.data();
    delete SetUpForm.data();
}

TSetUpForm* TFactory::GetSetUpForm() const { return SetUpForm; }

TNewObjectForm* TFactory::GetNewObjectForm() const { return NewObjectForm; }

void TFactory::RegisterService(const QString& name, void* service)
{
    auto is = [&name](const char* known) { return name.compare(QLatin1String(known), Qt::CaseInsensitive) == 0; };
    if (is("DataDBConnection")) {
        DataDBConnection = static_cast<TAbstrDBConnect*>(service);
    } else if (is("AudioController")) {
        AudioController = static_cast<TAbstrIOController*>(service);
    } else if (is("CompositionEngine")) {
        CompositionEngine = static_cast<TAbstrCompositionEngine*>(service);
    } else if (is("ScriptEngine")) {
        ScriptEngine = service;
    } else if (is("UndoBuffer")) {
        UndoBuffer = static_cast<TAbstrUndoBuffer*>(service);
        ScanEditors(UndoBuffer);
    } else if (is("EventFilter")) {
        EventFilter = static_cast<TAbstrEventFilter*>(service);
    }
}

QCoreApplication* TFactory::GetApplication() { return QCoreApplication::instance(); }
TAbstrIOController* TFactory::GetAudioController() { return AudioController; }
TAbstrCompositionEngine* TFactory::GetCompositionEngine() { return CompositionEngine; }
TAbstrDBConnect* TFactory::GetDataDBConnection() { return DataDBConnection; }
void* TFactory::GetScriptEngine() { return ScriptEngine; }
TAbstrUndoBuffer* TFactory::GetUndoBuffer() { return UndoBuffer; }
TMaxMidi* TFactory::GetMaxMidi() { return MaxMidi; }
TMaxMidiSMF* TFactory::GetMaxMidiSMF() { return MaxMidiSMF; }
TAbstrEventFilter* TFactory::GetEventFilter() { return EventFilter; }

TAbstrEditor* TFactory::GetEditor(int index)
{
    return index >= 0 && index < int(Editors.size()) ? Editors[size_t(index)] : nullptr;
}

TAbstrAnalysis* TFactory::GetAnalysis(int index)
{
    return index >= 0 && index < int(Analyses.size()) ? Analyses[size_t(index)] : nullptr;
}

void TFactory::RequestTermination(const QString& message)
{
    kvShowMessage(message);
    Terminating = true;
    // Told now, the application ends as soon as its event loop runs.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

TModuleHandle TFactory::LoadModuleFile(const QString& path) const
{
    if (path.isEmpty() || ProgramFolder.isEmpty())
        return nullptr;
    const QDir program(ProgramFolder);
    const QString file = QDir::cleanPath(program.absoluteFilePath(path));
    const QString inside = QDir::cleanPath(program.absolutePath()) + QLatin1Char('/');
    if (!file.startsWith(inside) || !QFileInfo(file).isFile())
        return nullptr;
    auto* module = new QLibrary(file);
    if (!module->load()) {
        delete module;
        return nullptr;
    }
    return module;
}

void TFactory::FreeModule(TModuleHandle module)
{
    if (!module)
        return;
    module->unload();
    delete module;
}

bool TFactory::EnsureModule(TRegistrationInfo& entry)
{
    if (!entry.Module)
        entry.Module = LoadModuleFile(entry.FileName);
    return entry.Module != nullptr;
}

void TFactory::RegisterComponent(int uniqueID, int objectFlags, const char* fileName, TModuleHandle module)
{
    const QString path = fileName ? QFile::decodeName(fileName) : QString();
    if (TRegistrationInfo* known = FindRegistration(uniqueID)) {
        // The same module again (a second scan of "Plugins" in one process)
        // takes nothing from anyone.
        if (!path.isEmpty() && known->FileName == path)
            return;
        kvShowMessage(QString::fromLatin1(duplicateIDMessage).arg(fileNamePart(path)));
        return;
    }
    auto* entry = new TRegistrationInfo;
    entry->UniqueID = uniqueID;
    entry->ObjectFlags = objectFlags;
    entry->Module = module;
    entry->FileName = path;
    Registry.push_back(entry);
}

TRegistrationInfo* TFactory::FindRegistration(int uniqueID)
{
    for (TRegistrationInfo* entry : Registry)
        if (entry->UniqueID == uniqueID)
            return entry;
    return nullptr;
}

TRegistrationInfo* TFactory::FindKindByFlags(int mask)
{
    for (TRegistrationInfo* entry : Registry)
        if ((entry->ObjectFlags & mask) == mask)
            return entry;
    return nullptr;
}

int TFactory::ShowHelp(int uniqueID)
{
    TRegistrationInfo* entry = FindRegistration(uniqueID);
    if (!entry || !EnsureModule(*entry))
        return 0;
    auto help = resolveProc<TKVShowHelp>(entry->Module, "ShowHelp");
    if (!help)
        return 0;
    try {
        help();
    } catch (...) {
    }
    return 1;
}

void TFactory::MakeDeltaTimes(MidiEvent* events, int count)
{
    if (!events || count < 1)
        return;
    uint32_t previous = events[0].Time;
    for (int i = 1; i < count; ++i) {
        const uint32_t time = events[i].Time;
        events[i].Time = time - previous;
        previous = time;
    }
}

void TFactory::ScanAnalysis()
{
    const QString folder = KVFindSubfolder(ProgramFolder, QStringLiteral("Analysis"));
    for (const QFileInfo& file : moduleFiles(folder, QStringLiteral(".so"))) {
        TModuleHandle module = LoadModuleFile(file.absoluteFilePath());
        auto create = resolveProc<TKVCreateAnalysisObject>(module, "CreateAnalysisObject");
        if (!create) {
            FreeModule(module);
            continue;
        }
        try {
            for (int i = 0; i < maxOperationsPerModule; ++i) {
                TAbstrAnalysis* analysis = create(this, i);
                if (!analysis)
                    break;
                Analyses.push_back(analysis);
            }
        } catch (...) {
        }
        Modules.push_back(module);
    }
}

void TFactory::ScanEditModule(const QString& path, TAbstrUndoBuffer* undo)
{
    TModuleHandle module = LoadModuleFile(path);
    auto create = resolveProc<TKVCreateEditObject>(module, "CreateEditObject");
    if (!create) {
        FreeModule(module);
        return;
    }
    try {
        for (int i = 0; i < maxOperationsPerModule; ++i) {
            TAbstrEditor* editor = create(undo, this, i);
            if (!editor)
                break;
            Editors.push_back(editor);
        }
    } catch (...) {
    }
    Modules.push_back(module);
}

void TFactory::ScanEditors(TAbstrUndoBuffer* undo)
{
    const QString folder = KVFindSubfolder(ProgramFolder, QStringLiteral("Editors"));
    if (folder.isEmpty())
        return;
    const QString mainModule = QStringLiteral("KVEditor.so");
    const QFileInfoList files = moduleFiles(folder, QStringLiteral(".so"));
    for (const QFileInfo& file : files)
        if (file.fileName().compare(mainModule, Qt::CaseInsensitive) == 0) {
            ScanEditModule(file.absoluteFilePath(), undo);
            break;
        }
    for (const QFileInfo& file : files)
        if (file.fileName().compare(mainModule, Qt::CaseInsensitive) != 0)
            ScanEditModule(file.absoluteFilePath(), undo);
}

void TFactory::ScanComponents()
{
    const QString folder = KVFindSubfolder(ProgramFolder, QStringLiteral("Components"));
    for (const QFileInfo& file : moduleFiles(folder, QStringLiteral(".so"))) {
        const QString path = file.absoluteFilePath();
        TModuleHandle module = LoadModuleFile(path);
        auto getID = resolveProc<TKVGetUniqueID>(module, "GetUniqueID");
        auto getFlags = resolveProc<TKVGetObjectFlags>(module, "GetObjectFlags");
        auto getName = resolveProc<TKVGetObjectName>(module, "GetObjectName");
        if (!getID || !getFlags || !getName) {
            FreeModule(module);
            continue;
        }
        int id = 0;
        int flags = 0;
        QString name;
        try {
            id = getID();
            const char* text = getName();
            name = text ? QString::fromUtf8(text) : QString();
            flags = getFlags();
        } catch (...) {
            FreeModule(module);
            continue;
        }
        const QPixmap icon = moduleImage(path, QStringLiteral("IMAGE0"));
        const size_t before = Registry.size();
        RegisterComponent(id, flags, QFile::encodeName(path).constData(), nullptr);
        if (Registry.size() == before) {
            FreeModule(module);
            continue;
        }
        Registry.back()->Module = module;
        AddToComponentList(id, name, icon);
    }
}

void TFactory::AddToComponentList(int uniqueID, const QString& name, const QPixmap& icon)
{
    if (TRegistrationInfo* entry = FindRegistration(uniqueID))
        entry->Name = name;
    NewObjectForm->AddKind(uniqueID, name, icon);
}

int TFactory::GetViewCount() { return int(SetUpForm->ViewItems.size()); }

QAction* TFactory::CreateViewMenuItem(QObject* owner, int index)
{
    TViewsMenuItem* source = SetUpForm->ItemAt(index);
    if (!source)
        return nullptr;
    auto* item = new QAction(source->text(), owner);
    item->setData(source->ViewIndex);
    if (source->text() != QLatin1String(kvGeneralEditorCaption)) {
        item->setCheckable(source->isCheckable());
        item->setChecked(source->isChecked());
        item->setFont(source->font());
    }
    return item;
}

int TFactory::ShowSetUpDialog() { return kvExecModal(SetUpForm); }

void TFactory::SetDefaultView(int index)
{
    if (TViewsMenuItem* item = SetUpForm->ItemAt(index))
        SetUpForm->DefaultView = item;
}

void TFactory::OpenView(TAbstrMusicObject* obj, int index)
{
    TViewsMenuItem* item = SetUpForm->ItemAt(index);
    if (!item)
        item = SetUpForm->DefaultView;
    if (item && item->CreateViewProc)
        item->CreateViewProc(this, obj, item->ViewIndex);
    if (obj)
        obj->RefreshViews();
}

void TFactory::OpenNewView(TAbstrMusicObject* obj)
{
    if (KVWithoutViews())
        return;
    TViewsMenuItem* item = ForcedViewIndex >= 0 ? SetUpForm->ItemAt(ForcedViewIndex) : nullptr;
    if (!item)
        item = SetUpForm->DefaultView;
    if (item && item->CreateViewProc)
        item->CreateViewProc(this, obj, item->ViewIndex);
}

int TFactory::GetViewUniqueID(int viewIndex)
{
    TViewsMenuItem* item = SetUpForm->ItemAt(viewIndex);
    return item && item->GetUniqueIDProc ? item->GetUniqueIDProc() : 0;
}

TAbstrMusicForm* TFactory::RestoreViewByID(TAbstrMusicObject* obj, int viewModuleID)
{
    TAbstrMusicForm* view = nullptr;
    if (!obj || KVWithoutViews())
        return nullptr;
    for (TViewsMenuItem* item : SetUpForm->ViewItems) {
        if (!item->GetUniqueIDProc || item->GetUniqueIDProc() != viewModuleID)
            continue;
        view = obj->FindView(item->ViewIndex);
        if (!view && item->RestoreViewProc)
            view = item->RestoreViewProc(this, obj, item->ViewIndex);
    }
    return view;
}

void TFactory::StopComposing(TAbstrMusicObject* obj)
{
    if (!obj || !CompositionEngine)
        return;
    std::vector<TAbstrMusicObject*> nodes;
    RootOf(obj)->CollectObjects(nodes);
    for (TAbstrMusicObject* node : nodes)
        if (CompositionEngine->IsComposing(node)) {
            CompositionEngine->Stop();
            return;
        }
}

TAbstrMusicObject* TFactory::NewMusicObjectOfKind(int kind)
{
    if (kind == 0)
        return new TMusicObject(nullptr);
    if (kind == 1)
        return new TMusicContainer(nullptr);
    return nullptr;
}

TAbstrMusicObject* TFactory::CreateMusicObject(TAbstrParameters* parms)
{
    if (!parms)
        return nullptr;
    TAbstrMusicObject* node = (parms->GetParmTypeFlags() & obfContainer) ? NewMusicObjectOfKind(1)
                                                                          : NewMusicObjectOfKind(0);
    node->SetParameters(parms);
    return node;
}

bool TFactory::HasInstance(TAbstrMusicObject* obj, int uniqueID)
{
    if (!obj)
        return false;
    std::vector<TAbstrMusicObject*> nodes;
    RootOf(obj)->CollectObjects(nodes);
    for (TAbstrMusicObject* node : nodes) {
        TAbstrParameters* parms = node->GetParameters();
        if (parms && parms->GetParmTypeID() == uniqueID) {
            kvBeep();
            kvShowMessage(QString::fromLatin1(singleInstanceMessage));
            return true;
        }
    }
    return false;
}

void TFactory::AttachInstrument(TAbstrParameters* parms)
{
    TAbstrInstrument* instrument = AudioController ? AudioController->CreateInstrument(0) : nullptr;
    if (instrument)
        instrument->SetOwner(parms);
    parms->SetInstrument(instrument);
}

TAbstrParameters* TFactory::CreateParameters(int uniqueID, TAbstrMusicObject* owner)
{
    TRegistrationInfo* entry = FindRegistration(uniqueID);
    if (!entry || !EnsureModule(*entry))
        return nullptr;
    if ((entry->ObjectFlags & obfSingleInstance) && HasInstance(owner, uniqueID))
        return nullptr;
    TAbstrParameters* parms = nullptr;
    try {
        if (entry->ObjectFlags & obfAlgorithm) {
            if (auto create = resolveProc<TKVCreateAlgorithm>(entry->Module, "CreateAlgorithm"))
                parms = create(this, uniqueID);
        } else if (auto create = resolveProc<TKVCreateObject>(entry->Module, "CreateObject")) {
            parms = create(this);
        }
    } catch (...) {
        parms = nullptr;
    }
    if (!parms)
        return nullptr;
    if (owner) {
        // Replacing the object of a node that is being composed.
        if (owner->GetParameters())
            StopComposing(owner);
        owner->SetParameters(parms);
    }
    if (entry->ObjectFlags & obfHasInstrument)
        AttachInstrument(parms);
    return parms;
}

TAbstrMusicObject* TFactory::InsertAlgorithm(TAbstrMusicObject* target, int uniqueID)
{
    TRegistrationInfo* entry = FindRegistration(uniqueID);
    // Without a target there is no tree to insert into.
    if (!target || !entry || !EnsureModule(*entry))
        return nullptr;
    auto create = resolveProc<TKVCreateAlgorithm>(entry->Module, "CreateAlgorithm");
    if (!create)
        return nullptr;
    TAbstrMusicObject* place = target->IsContainer() ? target : target->GetParent();
    if (!place)
        return nullptr;
    auto flagsOf = resolveProc<TKVGetAlgorithmFlags>(entry->Module, "GetObjectFlags");
    int flags = 0;
    try {
        flags = flagsOf ? flagsOf(uniqueID) : 0;
    } catch (...) {
    }
    std::unique_ptr<TAbstrMusicObject> node(NewMusicObjectOfKind((flags & obfContainer) ? 1 : 0));
    TAbstrAlgoParameters* algo = nullptr;
    try {
        algo = create(this, uniqueID);
    } catch (...) {
        return nullptr;
    }
    if (!algo) {
        kvShowMessage(QString::fromLatin1(noAlgorithmMessage));
        return nullptr;
    }
    node->SetParameters(algo);
    node->SetName(algo->GetName());
    StopComposing(target);
    TAbstrMusicObject* made = node.release();
    if (target->IsContainer())
        target->AddChild(made, nullptr, cpFirst);
    else
        place->AddChild(made, target, cpBefore);
    return made;
}

TAbstrMusicObject* TFactory::CreateComponent(int uniqueID, TAbstrMusicObject* parent, bool withTracks)
{
    TRegistrationInfo* kind = uniqueID == 0 ? FindKindByFlags(defaultCompositionMask) : FindRegistration(uniqueID);
    if (!kind)
        return nullptr;
    return ComponentOf(*kind, parent, withTracks);
}

TAbstrMusicObject* TFactory::ComponentOf(TRegistrationInfo& kind, TAbstrMusicObject* parent, bool withTracks)
{
    const int flags = kind.ObjectFlags;
    if ((flags & obfSingleInstance) && HasInstance(parent, kind.UniqueID))
        return nullptr;
    const bool composition = flags & obfComposition;
    if (composition)
        parent = nullptr;
    if (parent)
        StopComposing(parent);

    // Owned here until it is placed in a tree: every failure below frees it.
    std::unique_ptr<TAbstrMusicObject> node(NewMusicObjectOfKind((flags & obfContainer) ? 1 : 0));
    bool viewOpened = false;
    if (!parent && !composition) {
        TRegistrationInfo* header = FindKindByFlags(defaultCompositionMask);
        if (!header)
            throw EFactoryError(compositionHeaderError);
        parent = CreateComponent(header->UniqueID, nullptr, false);
        if (!parent)
            return nullptr;
        OpenNewView(parent);
        viewOpened = true;
    }

    if (!EnsureModule(kind))
        return nullptr;
    if (auto create = resolveProc<TKVCreateObject>(kind.Module, "CreateObject")) {
        TAbstrParameters* parms = nullptr;
        try {
            parms = create(this);
        } catch (...) {
            return nullptr;
        }
        if (parms) {
            node->SetParameters(parms);
            if (flags & obfHasInstrument)
                AttachInstrument(parms);
        }
    }
    node->SetName(kind.Name);

    TAbstrMusicObject* made = node.release();
    if (parent) {
        if (parent->IsContainer())
            parent->AddChild(made, nullptr, cpBefore);
        else if (parent->GetParent())
            parent->GetParent()->AddChild(made, parent, cpBefore);
    }

    if (composition) {
        if (withTracks)
            AddDefaultTracks(made);
        markUnchanged(made);
        if (!made->HasViews()) {
            OpenNewView(made);
            if (QCoreApplication::instance())
                QCoreApplication::processEvents();
        }
        made->RefreshViews();
    }
    if (viewOpened)
        RootOf(made)->RefreshViews();
    return made;
}

void TFactory::AddDefaultTracks(TAbstrMusicObject* composition)
{
    TRegistrationInfo* track = FindKindByFlags(defaultNoteTrackMask);
    if (!track)
        return;
    for (int i = 0; i < defaultTrackCount; ++i) {
        TAbstrMusicObject* node = nullptr;
        try {
            node = CreateComponent(track->UniqueID, composition, false);
        } catch (...) {
        }
        if (!node)
            continue;
        node->SetName(QStringLiteral("Track %1").arg(i + 1));
        TAbstrParameters* parms = node->GetParameters();
        if (TAbstrInstrument* instrument = parms ? parms->GetInstrument() : nullptr)
            instrument->SetAttributeValue(QStringLiteral("Channel"), i);
    }
}

TAbstrMusicObject* TFactory::NewComposition() { return CreateComponent(0, nullptr, true); }

TAbstrMusicObject* TFactory::NewComponent(TAbstrMusicObject* parent)
{
    const int result = kvExecModal(NewObjectForm);
    if (result == TNewObjectForm::mrKindChosen) {
        try {
            TAbstrMusicObject* node = CreateComponent(NewObjectForm->SelectedID, parent, true);
            TAbstrParameters* parms = node ? node->GetParameters() : nullptr;
            // A new composition belongs to the view opened on it.
            if (parms && (parms->GetParmTypeFlags() & obfComposition) && !node->GetParent())
                return nullptr;
            return node;
        } catch (...) {
            return nullptr;
        }
    }
    if (result != TNewObjectForm::mrTemplateChosen)
        return nullptr;

    TAbstrMusicObject* receiving = nullptr;
    try {
        bool newRoot = false;
        bool madeContainer = false;
        if (parent && !parent->IsContainer()) {
            if (!parent->GetParent())
                return nullptr;
            StopComposing(parent);
            receiving = NewMusicObjectOfKind(1);
            madeContainer = true;
            parent->GetParent()->AddChild(receiving, parent, cpBefore);
        } else if (!parent) {
            TRegistrationInfo* kind = FindKindByFlags(obfComposition);
            receiving = kind ? CreateComponent(kind->UniqueID, nullptr, false) : nullptr;
            newRoot = true;
        } else {
            receiving = parent;
        }
        TAbstrParameters* heldBefore = receiving ? receiving->GetParameters() : nullptr;
        TAbstrMusicObject* read = ReadTemplate(receiving, NewObjectForm->TemplatePath);
        if (newRoot)
            return read;
        // A failed read has taken out what it added; a container made for it
        // goes too.
        if (!read) {
            if (madeContainer)
                delete receiving;
            return nullptr;
        }
        // The template's own composition settings do not belong inside a
        // tree; a root keeps the composition object it had.
        TAbstrParameters* parms = receiving ? receiving->GetParameters() : nullptr;
        if (parms && parms != heldBefore && (parms->GetParmTypeFlags() & obfComposition))
            receiving->SetParameters(nullptr);
        return receiving;
    } catch (...) {
        kvShowMessage(failureWithReason(templateReadError));
        return receiving;
    }
}

TAbstrMusicObject* TFactory::ReadTemplate(TAbstrMusicObject* into, const QString& path)
{
    if (path.isEmpty() || !into)
        return into;
    CurrentFolder = folderPart(path);
    THourglass cursor;
    // What a failed read added to a node of an existing tree is taken out
    // again; the node itself may be shown by a view and must stay.
    std::vector<TAbstrMusicObject*> childrenBefore;
    if (auto* container = dynamic_cast<TMusicContainer*>(into))
        for (int i = 0; i < container->GetChildCount(); ++i)
            childrenBefore.push_back(container->GetChild(i));
    TAbstrParameters* const parmsBefore = into->GetParameters();
    const QString nameBefore = into->GetName();
    const QString fileBefore = into->GetFileName();
    TAbstrMusicObject* result = into;
    try {
        TProjectFiler filer(this);
        filer.SetFileName(path);
        filer.Read(into);
        // The template is not the file the node saves to: a composition made
        // from one is new and untitled, named as File > New names one, and a
        // tree that took one in keeps its own file.
        into->SetName(into->GetParent() ? fileNamePart(path) : nameBefore);
        if (!into->GetParent())
            markUnchanged(into);
        into->RefreshViews();
    } catch (...) {
        kvShowMessage(failureWithReason(fileReadError));
        result = nullptr;
        if (!into->GetParent()) {
            delete into;
        } else {
            if (auto* container = dynamic_cast<TMusicContainer*>(into))
                for (int i = container->GetChildCount() - 1; i >= 0; --i) {
                    TAbstrMusicObject* child = container->GetChild(i);
                    if (std::find(childrenBefore.begin(), childrenBefore.end(), child) == childrenBefore.end())
                        delete child;
                }
            if (!parmsBefore)
                into->SetParameters(nullptr);
            into->SetName(nameBefore);
            into->SetFileName(fileBefore);
        }
    }
    CurrentFolder.clear();
    return result;
}

TAbstrMusicObject* TFactory::OpenFromDialog()
{
    OpenedFileName.clear();
    QFileDialog* dialog = SetUpForm->OpenDialog();
    const int result = kvExecModal(dialog);
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    const QStringList chosen = dialog->selectedFiles();
    QString path = result == QDialog::Accepted && !chosen.isEmpty() ? chosen.constFirst() : QString();
    if (path.isEmpty())
        return nullptr;
    CurrentFolder = folderPart(path);
    THourglass cursor;
    const int filter = int(dialog->nameFilters().indexOf(dialog->selectedNameFilter())) + 1;
    if (!fileNamePart(path).contains(QLatin1Char('.')))
        path += QLatin1String(filter == 1 ? ".mid" : filter == 2 ? ".kvp" : "");
    if (TAbstrMusicForm* open = viewOfOpenFile(path)) {
        cursor.Restore();
        dialog->selectFile(QString());
        return ShowOpenFile(open);
    }
    // The filter the dialog happened to show does not make a MIDI file a
    // project: what the file is decides, and the filter only where neither
    // its first bytes nor its name tell.
    const TFileKind kind = fileKindOf(path, filter == 1 ? TFileKind::Midi
                                            : filter == 2 ? TFileKind::Project
                                                          : TFileKind::Unknown);
    std::unique_ptr<TAbstrKVFiler> filer;
    if (kind == TFileKind::Midi) {
        filer = std::make_unique<TMidiFiler>(this);
        ForcedViewIndex = SetUpForm->IndexOfView(QString::fromLatin1(kvGeneralEditorCaption));
    } else if (kind == TFileKind::Project) {
        filer = std::make_unique<TProjectFiler>(this);
    }
    TAbstrMusicObject* root = filer ? readComposition(*this, *filer, path, kind == TFileKind::Midi) : nullptr;
    filer.reset();
    if (root)
        OpenedFileName = path;
    else
        CurrentFolder.clear();
    if (root && !IsShippedFile(path))
        LastFolder = folderPart(path);
    cursor.Restore();
    ForcedViewIndex = -1;
    dialog->selectFile(QString());
    if (root)
        root->RefreshViews();
    return root;
}

TAbstrMusicObject* TFactory::ShowOpenFile(TAbstrMusicForm* view)
{
    // A file that is open is not read again: a second composition of it
    // would save over the first one's work, or the first over its.
    bringForward(view);
    TAbstrMusicObject* root = RootOf(view->GetRootObject());
    OpenedFileName = root->GetFileName();
    return root;
}

TAbstrMusicObject* TFactory::OpenFile(const QString& path)
{
    OpenedFileName.clear();
    if (TAbstrMusicForm* open = viewOfOpenFile(path))
        return ShowOpenFile(open);
    THourglass cursor;
    CurrentFolder = folderPart(path);
    const QString extension = path.size() < 4 ? QString() : path.right(4).toUpper();
    std::unique_ptr<TAbstrKVFiler> filer;
    if (extension == QLatin1String(".MID")) {
        filer = std::make_unique<TMidiFiler>(this);
        ForcedViewIndex = SetUpForm->IndexOfView(QString::fromLatin1(kvGeneralEditorCaption));
    } else if (extension == QLatin1String(".KVP")) {
        filer = std::make_unique<TProjectFiler>(this);
    } else if (extension == QLatin1String(".SCO")) {
        filer = std::make_unique<TCSoundFiler>(this);
    } else if (!path.isEmpty()) {
        // A file handed over by name (command line, drop, Reopen) that no
        // reader takes is said, not passed over in silence.
        kvShowMessage(
            withReason(fileReadError, path + QStringLiteral(": the extension picks the reader (.kvp or .mid)")));
    }
    TAbstrMusicObject* root =
        filer ? readComposition(*this, *filer, path, extension != QLatin1String(".KVP")) : nullptr;
    filer.reset();
    if (root)
        OpenedFileName = path;
    CurrentFolder.clear();
    cursor.Restore();
    ForcedViewIndex = -1;
    if (root)
        root->RefreshViews();
    return root;
}

void TFactory::SaveAs(TAbstrMusicObject* root)
{
    if (!root)
        return;
    static const char* const extensions[] = {".mid", ".kvp", ".sco"};
    QFileDialog* dialog = SetUpForm->SaveDialog();
    QString proposed = fileNamePart(root->GetName());
    // A composition without a file of its own starts where the user last
    // saved or opened one, else in the user's documents; never in the
    // program's own folders, where no work of the user belongs.
    QString folder = folderPart(root->GetFileName());
    if (folder.isEmpty())
        folder = !LastFolder.isEmpty() && QDir(LastFolder).exists() ? LastFolder : documentsFolder();
    dialog->setDirectory(folder);
    // Only a composition whose own file is an export proposes an export;
    // anything else, an imported MIDI file named after it among them, is
    // saved as the project, the one file that keeps the work.
    int proposedFilter = projectFilterIndex;
    for (int i = 0; i < 3; ++i)
        if (proposed.endsWith(QLatin1String(extensions[i]), Qt::CaseInsensitive)) {
            proposed.chop(4);
            break;
        }
    for (int i = 0; i < 3; ++i)
        if (root->GetFileName().endsWith(QLatin1String(extensions[i]), Qt::CaseInsensitive))
            proposedFilter = i;
    dialog->selectNameFilter(dialog->nameFilters().value(proposedFilter));
    dialog->selectFile(proposed);
    QString name;
    for (;;) {
        const int result = kvExecModal(dialog);
        const QStringList chosen = dialog->selectedFiles();
        if (result != QDialog::Accepted || chosen.isEmpty() || chosen.constFirst().isEmpty())
            return;
        name = chosen.constFirst();
        const int filter = int(dialog->nameFilters().indexOf(dialog->selectedNameFilter()));
        if (!fileNamePart(name).contains(QLatin1Char('.')) && filter >= 0 && filter < 3)
            name += QLatin1String(extensions[filter]);
        // The file of another open composition is not taken: that file
        // would then be two compositions, each saving over the other's work.
        // The user is told which window has it, and goes back to the dialog.
        if (TAbstrMusicForm* other = viewOfOtherComposition(filesWrittenBy(name), root)) {
            kvShowMessage(
                QString::fromLatin1(openElsewhereMessage).arg(fileNamePart(name), windowOf(other)->windowTitle()));
            continue;
        }
        // The dialog asks nothing itself: a typed name may gain its extension
        // here, and a score replaces the orchestra beside it too. Every file
        // the save replaces is named; "No" goes back to the dialog.
        QStringList replaced;
        for (const QString& file : filesWrittenBy(name))
            if (QFileInfo::exists(file))
                replaced << fileNamePart(file);
        if (replaced.isEmpty())
            break;
        const QString question = replaced.size() == 1
                                     ? QString::fromLatin1(replaceQuestion).arg(replaced[0])
                                     : QString::fromLatin1(replaceBothQuestion).arg(replaced[0], replaced[1]);
        if (kvAsk(question, {QStringLiteral("Yes"), QStringLiteral("No")}) == 0)
            break;
    }
    THourglass cursor;
    const bool written = SaveFile(name, root);
    cursor.Restore();
    dialog->selectFile(QString());
    if (!written)
        return;
    if (!IsShippedFile(name))
        LastFolder = folderPart(name);
    // A MIDI file or a Csound score keeps the notes, not the project: the
    // work stays unsaved, and the user is told so rather than left to
    // believe it is kept.
    // Every file the save wrote is named, as the question before it named
    // every file it would replace.
    if (!name.endsWith(QLatin1String(extensions[projectFilterIndex]), Qt::CaseInsensitive) && isChanged(root)) {
        const QStringList written = filesWrittenBy(name);
        kvShowMessage(written.size() == 2
                          ? QString::fromLatin1(exportBothNote).arg(fileNamePart(written[0]), fileNamePart(written[1]))
                          : QString::fromLatin1(exportNote).arg(fileNamePart(name)));
    }
}

void TFactory::Save(const QString& fileName, TAbstrMusicObject* root)
{
    if (root && !fileName.isEmpty() && fileName == root->GetFileName() && !maySaveOver(fileName, root))
        return;
    SaveFile(fileName, root);
}

bool TFactory::SaveFile(const QString& fileName, TAbstrMusicObject* root)
{
    if (fileName.isEmpty() || !root)
        return false;
    // The extension picks the writer as it picks the reader, without regard
    // to case: a name typed in capitals is still a MIDI file or a project.
    const int dot = int(fileName.lastIndexOf(QLatin1Char('.')));
    const QString extension = dot < 0 ? QString() : fileName.mid(dot).toLower();
    const QString nameBefore = root->GetName();
    const QString fileBefore = root->GetFileName();
    const bool changedBefore = isChanged(root);
    bool renamed = false;
    try {
        std::unique_ptr<TAbstrKVFiler> filer;
        if (extension == QLatin1String(".kvp")) {
            filer = std::make_unique<TProjectFiler>(this);
            root->SetName(fileNamePart(fileName));
            root->SetFileName(fileName);
            renamed = true;
        } else if (extension == QLatin1String(".mid")) {
            filer = std::make_unique<TMidiFiler>(this);
        } else if (extension == QLatin1String(".sco")) {
            filer = std::make_unique<TCSoundFiler>(this);
        } else {
            // An extension no writer knows is reported: nothing was saved,
            // and saying nothing would look like success.
            throw EFilerError(fileName + QStringLiteral(": no writer for this extension"));
        }
        filer->SetFileName(fileName);
        filer->Write(root);
        if (auto* project = dynamic_cast<TProjectFiler*>(filer.get()))
            if (auto* node = dynamic_cast<TMusicObject*>(root))
                node->SetFileStamp(project->GetStamp());
        return true;
    } catch (...) {
        // A project that was not saved keeps the name it had, so the title
        // does not claim a file that does not exist.
        if (renamed) {
            root->SetName(nameBefore);
            root->SetFileName(fileBefore);
        }
        // Writing the composition's block clears its mark before the file
        // is in place: unsaved work must stay marked so that closing asks.
        if (changedBefore)
            root->Signal(TAMOCodes::amoContentsChanged, 0);
        kvShowMessage(failureWithReason(saveError));
        return false;
    }
}

bool TFactory::IsShippedFile(const QString& path) const
{
    if (path.isEmpty())
        return false;
    const QString folder = QFileInfo(path).absoluteDir().canonicalPath();
    if (folder.isEmpty())
        return false;
    for (const char* shipped : {"Sample Projects", "Templates"}) {
        const QString found = KVFindSubfolder(ProgramFolder, QString::fromLatin1(shipped));
        if (!found.isEmpty() && QDir(found).canonicalPath() == folder)
            return true;
    }
    return false;
}

const QString& TFactory::GetPictureFileName(const QString* name)
{
    if (!name) {
        PictureFileName = CurrentFolder.isEmpty() ? QDir::currentPath() : CurrentFolder;
        return PictureFileName;
    }
    QFileDialog* dialog = SetUpForm->PictureDialog();
    dialog->selectFile(*name);
    if (kvExecModal(dialog) == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        PictureFileName = dialog->selectedFiles().constFirst();
    return PictureFileName;
}
