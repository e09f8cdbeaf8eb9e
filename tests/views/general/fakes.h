// Small fakes of the tree, the parameters, the factory, the engine, the undo
// buffer and the I/O controller, so that the general view is tested through
// its interfaces alone; and a probe into the window's private state.
#pragma once

#include <stdexcept>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "abstrcompenv.h"
#include "abstreditor.h"
#include "abstrfactory.h"
#include "abstriodevice.h"
#include "abstrmusicobject.h"
#include "abstrundobuffer.h"
#include "bytestream.h"
#include "child.h"
#include "displaycolors.h"
#include "fakedbconnect.h"
#include "fakeiocontroller.h"
#include "kvwindowmessages.h"
#include "rowclicks.h"

// Makes the one application every view test needs, or returns the one that is already running.
inline QApplication* ensureApp()
{
    // argc and argv are static because the application object goes on referring to them for its
    // whole life.
    static int argc = 1;
    static char name[] = "test_view_general";
    static char* argv[] = {name, nullptr};
    // This initializer runs once per process, on the first call. If an application already exists
    // then, none is made here and app stays null; later calls reuse whichever application is
    // running.
    static QApplication* app = qApp ? nullptr : new QApplication(argc, argv);
    (void)app;
    // Returns qApp as a QApplication, so the result is null when the running application is only a
    // QCoreApplication.
    return qobject_cast<QApplication*>(qApp);
}

// One line per call, in order, shared by the fakes that a test compares.
using TCallLog = std::vector<std::string>;

// An instrument whose name, mute, solo, record and attributes are plain fields a test sets and
// reads. It counts editor requests and, through Deleted, its own destruction; it has no devices
// and saves nothing.
class FakeInstrument : public TAbstrInstrument {
public:
    // The device id is fixed at construction and is what GetDeviceID reports; FakeIO passes its
    // CurrentDevice here.
    explicit FakeInstrument(int device) : Device(device) {}
    int Device;
    // std::map keeps names sorted, so the indices of GetAttributeName follow alphabetical order,
    // not the order of setting: after setting "Volume" and then "Bank", index 0 is "Bank".
    std::map<QString, int> Attributes;
    QString Name = QStringLiteral("Piano");
    bool Mute = false, Solo = false, Rec = false;
    int EditorShown = 0;
    // An optional counter owned by the test, bumped by the destructor. Clone copies the pointer,
    // so a clone and its original both count into the same integer.
    int* Deleted = nullptr;
    ~FakeInstrument() override
    {
        if (Deleted)
            ++*Deleted;
    }

    // The copy constructor copies every field, including Deleted, EditorShown and the attributes.
    TAbstrInstrument* Clone() override { return new FakeInstrument(*this); }
    int GetDeviceID() override { return Device; }
    TAbstrParameters* GetOwner() override { return nullptr; }
    const QString& GetName() override { return Name; }
    TAbstrIODevice* GetOutputDevice() override { return nullptr; }
    TAbstrIODevice* GetInputDevice() override { return nullptr; }
    int GetAttributeCount() override { return int(Attributes.size()); }
    // The index must lie in [0, GetAttributeCount()); the iterator is advanced that many steps
    // from the first name.
    const QString& GetAttributeName(int index) override
    {
        auto it = Attributes.begin();
        std::advance(it, index);
        return it->first;
    }
    // A name never set yields the caller's default rather than an error.
    int GetAttributeValue(const QString& name, int defaultValue) override
    {
        auto it = Attributes.find(name);
        return it == Attributes.end() ? defaultValue : it->second;
    }
    bool GetMute() override { return Mute; }
    bool GetSolo() override { return Solo; }
    bool GetRecord() override { return Rec; }
    void SetOwner(TAbstrParameters*) override {}
    void SetName(const QString& name) override { Name = name; }
    void SetAttributeValue(const QString& name, int value) override { Attributes[name] = value; }
    void SetMute(bool on) override { Mute = on; }
    void SetSolo(bool on) override { Solo = on; }
    void SetRecord(bool on) override { Rec = on; }
    void Connect() override {}
    void ShowEditor() override { ++EditorShown; }
    void Save(TAbstrKVFiler&) override {}
    // Reports an empty state: a null buffer and size 0.
    int SaveToStream(char** buffer) override
    {
        *buffer = nullptr;
        return 0;
    }
    void LoadFromStream(const unsigned char*, int) override {}
    int WriteCSTables(int, FILE*) override { return 0; }
    int WriteCSInstrument(int, int, FILE*) override { return 0; }
};

// Parameters whose behaviour is held in public fields. Flags come from the constructor; each
// Signal call appends its code in order; SaveToStream writes State and LoadFromStream replaces it,
// so a block round-trips; attributes live in a map the test fills.
class FakeParms : public TAbstrParameters {
public:
    explicit FakeParms(int flags = 0) : Flags(flags) {}
    // The parameters own their instrument: it is deleted here, and also in SetInstrument when it
    // is replaced.
    ~FakeParms() override { delete Instrument; }
    int Flags;
    // The type id GetParmTypeID reports; a test may overwrite it to pose as another kind.
    int TypeID = 0x4B415254;
    TAbstrMusicObject* Owner = nullptr;
    TAbstrInstrument* Instrument = nullptr;
    // The interface's SetCompositionMode is const, so the mode it changes must be mutable.
    mutable CompMode Mode = cmReplace;
    int PropertyCount = 0;
    int EditorShown = 0;
    QByteArray State;  // the state block of SaveToStream and LoadFromStream
    // Signal is const in the interface, so the log of codes is mutable; one entry is added per
    // call.
    mutable std::vector<int> Signals;

    // Only Flags carries over; the clone starts with the default type id, no owner, no instrument,
    // an empty state and no attributes.
    TAbstrParameters* Clone() const override { return new FakeParms(Flags); }
    int GetParmTypeID() const override { return TypeID; }
    int GetParmTypeFlags() const override { return Flags; }
    TAbstrMusicObject* GetOwner() const override { return Owner; }
    TAbstrInstrument* GetInstrument() const override { return Instrument; }
    int GetDataID() const override { return 0; }
    void SetOwner(TAbstrMusicObject* owner) override { Owner = owner; }
    // Takes ownership of the new instrument after deleting the old one; null simply removes the
    // instrument.
    void SetInstrument(TAbstrInstrument* instrument) override
    {
        delete Instrument;
        Instrument = instrument;
    }
    void SetDataID(int) override {}
    int Signal(TAMOCodes::AMOEvent code, int) const override
    {
        Signals.push_back(int(code));
        return 0;
    }
    int GetAttributeCount() const override { return 0; }
    void GetAttributeName(QString&, int) const override {}
    // The attributes a test gives the object ("LoopOn", "SeedValue", ...).
    mutable std::map<QString, QVariant> Attributes;
    // Returns 1 when the name is absent and 0 when it is found, leaving value untouched on a miss.
    // FakeObject's GetAttributeValue uses the opposite codes.
    int GetAttributeValue(const QString& name, QVariant& value) const override
    {
        auto it = Attributes.find(name);
        if (it == Attributes.end())
            return 1;
        value = it->second;
        return 0;
    }
    // Always stores the value, replacing any earlier one, and returns 0.
    int SetAttributeValue(const QString& name, const QVariant& value) const override
    {
        Attributes[name] = value;
        return 0;
    }
    void ShowEditor() override { ++EditorShown; }
    CompMode GetCompositionMode() const override { return Mode; }
    CompState GetCompositionState() const override { return csActive; }
    // cmCycle steps the stored mode to Mode % 4 + 1, so a mode of value 4 becomes 1 and 2 becomes
    // 3; any other request is stored as given.
    CompMode SetCompositionMode(CompMode mode) const override
    {
        Mode = mode == cmCycle ? CompMode(Mode % 4 + 1) : mode;
        return Mode;
    }
    void SetCompositionState(CompState, int) const override {}
    CompState PreCompose(TAbstrCompEnvironment&, int, int) override { return csActive; }
    CompState Compose(TAbstrCompEnvironment&, int) override { return csActive; }
    void PostCompose(TAbstrCompEnvironment&, int) override {}
    int GetCompTime() const override { return 0; }
    void SetCompTime(int) const override {}
    TMEvent* GetCurrentTMEvent() const override { return nullptr; }
    void InsertTMEvent(const TMEvent*, const TAbstrParameters*) const override {}
    void Save(TAbstrKVFiler&) const override {}
    // Allocates one byte more than State holds, so even an empty state hands back a non-null
    // buffer. The returned size is State's length, and the caller receives the allocation.
    int SaveToStream(unsigned char** buffer, int) const override
    {
        *buffer = new unsigned char[size_t(State.size()) + 1];
        std::copy(State.begin(), State.end(), *buffer);
        return int(State.size());
    }
    // Set by a test to make LoadFromStream fail as a reader of a bad block would.
    bool RefusesBlocks = false;  // its reader throws, as on a damaged block
    void LoadFromStream(unsigned char* buffer, int size) override
    {
        // The throw comes before State is touched, so the previous block survives a refused load.
        if (RefusesBlocks)
            throw std::runtime_error("damaged block");
        // State becomes a copy of exactly size bytes of the buffer.
        State = QByteArray(reinterpret_cast<const char*>(buffer), size);
    }
    void WriteCSText(int, int, int, int, FILE*) const override {}
    void MidiToData(MidiEvent*, int) override {}
    void MidiToData(const TMidiEventVector&) override {}
    void MidiToData(const TMidiNoteVector&) override {}
    int DataToMidi(MidiEvent**, bool) const override { return 0; }
    void DataToMidi(TMidiEventSet&, int, int) const override {}
    void DataToMidi(TMidiNoteSet&, int, int) const override {}
    // These parameters have no variables: the count is 0 and every lookup fails or yields an empty
    // name.
    int GetVariableCount() const override { return 0; }
    const QString& GetVariableName(int) const override
    {
        static const QString none;
        return none;
    }
    bool GetVariableValue(TVariableProperties&, int) const override { return false; }
    bool SetVariableValue(const TVariableProperties&, int) const override { return false; }
    bool ResetVariable(int) const override { return false; }
    bool VariableExists(int) const override { return false; }
    void Display(TAbstrMusicForm&, const TDataDisplayInfo&, QRect&, int, int) const override {}
    void SetTMEventEditMode(const TShiftState&) const override {}
    void CopyTMEventRange(TMEventVector&, int, int) const override {}
    void DeleteTMEventRange(int, int) const override {}
    void PasteTMEvents(TMEventVector&, int, int) const override {}
    int AddEventListener(TAbstrParameters*) const override { return 0; }
    void ListenerNotify(TAbstrParameters*, TMEvent&) const override {}
    TMEvent* NewTMEvent(int, int) const override { return nullptr; }
    TMEvent* CopyTMEvent(const TMEvent*, int8_t) const override { return nullptr; }
    void DeleteTMEvent(const TMEvent*) const override {}
    int FindTMEvent(int, TConstMEventVector&) const override { return 0; }
    const TMEvent* FindTMEvent(int, bool) const override { return nullptr; }
    TMEvent* FindTMEvent(const TEventPosition&) const override { return nullptr; }
    TMEIterator* GetTMEventEnumerator() const override { return nullptr; }
    void EditTMEvent(const TMEvent*) const override {}
    // The property count comes from the field, which EventParms sets to 2 for its Time and
    // Duration.
    int GetTMEPropertyCount() const override { return PropertyCount; }
    int GetTMEPropertyInfo(TMEPropertySpecs&, QString&, int) const override { return 0; }
    int GetTMEPropertyValue(const TMEvent*, const QString&, QVariant&) const override { return 0; }
    int SetTMEPropertyValue(const TMEvent*, const QString&, const QVariant&) const override
    {
        return 0;
    }
};

// Parameters with plain time-span events that the view edits with the mouse.
class EventParms : public FakeParms {
public:
    // Flags the parameters as an algorithm and reports the two editable properties, Time and
    // Duration.
    EventParms() : FakeParms(obfAlgorithm) { PropertyCount = 2; }
    // The events are owned here, so each one still listed is deleted with the parameters.
    ~EventParms() override
    {
        for (TMEvent* e : Events)
            delete e;
    }
    // Mutable because NewTMEvent and DeleteTMEvent are const in the interface yet must change the
    // list.
    mutable std::vector<TMEvent*> Events;
    mutable TShiftState EditMode;

    // Adds an event for test setup, like NewTMEvent; the returned pointer stays owned by Events.
    TMEvent* Add(int time, int duration)
    {
        Events.push_back(new TMEvent{time, duration});
        return Events.back();
    }
    using FakeParms::FindTMEvent;
    // Matches on the half-open span [Time, Time + Duration), earliest-added event first. An event
    // at 240 lasting 120 is found for 240 through 359 but not for 360; an event of zero duration
    // is never found.
    const TMEvent* FindTMEvent(int time, bool) const override
    {
        for (TMEvent* e : Events)
            if (e->Time <= time && time < e->Time + e->Duration)
                return e;
        return nullptr;
    }
    TMEvent* NewTMEvent(int time, int duration) const override
    {
        Events.push_back(new TMEvent{time, duration});
        return Events.back();
    }
    // A pointer not in the list is ignored; a listed one is deleted and removed, so it must not be
    // used afterwards.
    void DeleteTMEvent(const TMEvent* event) const override
    {
        auto it = std::find(Events.begin(), Events.end(), event);
        if (it != Events.end()) {
            delete *it;
            Events.erase(it);
        }
    }
    // Keeps only the last mode, so a test can check what the view passed.
    void SetTMEventEditMode(const TShiftState& mode) const override { EditMode = mode; }
    // Only "Time" and "Duration" are applied, with 1 returned; any other name changes nothing and
    // returns 0. The const_cast is possible because the events are this object's own mutable list.
    int SetTMEPropertyValue(const TMEvent* event, const QString& name,
                            const QVariant& value) const override
    {
        auto* e = const_cast<TMEvent*>(event);
        if (name == QStringLiteral("Time"))
            e->Time = value.toInt();
        else if (name == QStringLiteral("Duration"))
            e->Duration = value.toInt();
        else
            return 0;
        return 1;
    }
};

// A node of a fake composition tree. It owns its parameters and children;
// its Display logs the range it was asked for and can draw through a hook.
class FakeObject : public TAbstrMusicObject {
public:
    // Sets the parameters' owner to this node, so GetOwner on them leads back to the tree.
    FakeObject(const QString& name, bool container, FakeParms* parms = nullptr)
        : Name(name), Container(container), Parms(parms)
    {
        if (Parms)
            Parms->Owner = this;
    }
    // Bumps the test's counter, detaches from the parent, then deletes the children and finally
    // the parameters it owns.
    ~FakeObject() override
    {
        if (Destroyed)
            ++*Destroyed;
        // Removing itself from the parent's list keeps the parent from reaching a deleted child
        // later.
        if (Parent)
            Parent->RemoveChild(this);
        // The list is swapped out and each child's Parent cleared first, so a child's destructor
        // does not call RemoveChild on this node while its list is being walked.
        std::vector<FakeObject*> children;
        children.swap(Children);
        for (FakeObject* child : children) {
            child->Parent = nullptr;
            delete child;
        }
        delete Parms;
    }

    // Adds a child at the end and returns it, for building trees in tests.
    FakeObject* Add(FakeObject* child)
    {
        // Throws ENotContainer when this node is not a container.
        AddChild(child, nullptr, cpLast);
        return child;
    }

    QString Name, FileName;
    bool Container;
    // Owned by the node and deleted with it; null for a node without parameters.
    FakeParms* Parms;
    FakeObject* Parent = nullptr;
    std::vector<FakeObject*> Children;
    // The views registered with AddView; the node does not own them.
    std::vector<QWidget*> Views;
    std::map<QString, QVariant> Attributes;
    // Optional log shared with other fakes; Display writes to it only when set.
    TCallLog* Log = nullptr;
    // Optional counter owned by the test, bumped on destruction.
    int* Destroyed = nullptr;
    // Optional hook that Display calls after logging, so a test can paint into the row.
    std::function<void(TAbstrMusicForm&, QRect&, int, int)> Draw;

    QString& GetName() override { return Name; }
    QString& GetFileName() override { return FileName; }
    TAbstrMusicObject* GetParent() override { return Parent; }
    TAbstrParameters* GetParameters() override { return Parms; }
    // Single-instance objects refuse to be copied and give null. Otherwise the copy is named with
    // a "Copy of " prefix ("Track 1" becomes "Copy of Track 1"), gets fresh parameters with the
    // same flags only, and no children.
    TAbstrMusicObject* Clone() override
    {
        if (Parms && (Parms->Flags & obfSingleInstance))
            return nullptr;
        return new FakeObject(QStringLiteral("Copy of ") + Name, Container,
                              Parms ? new FakeParms(Parms->Flags) : nullptr);
    }
    // Walks the tree depth first, node before children. A node is taken when every bit of mask is
    // set in its flags, so mask 0 takes every node that has parameters; a node without parameters
    // is skipped, but its children are still visited.
    void CollectParameters(TParametersVector& out, int mask) override
    {
        if (Parms && (Parms->Flags & mask) == mask)
            out.push_back(Parms);
        for (FakeObject* child : Children)
            child->CollectParameters(out, mask);
    }
    // Depth-first and pre-order, this node first.
    void CollectObjects(std::vector<TAbstrMusicObject*>& out) override
    {
        out.push_back(this);
        for (FakeObject* child : Children)
            child->CollectObjects(out);
    }
    bool IsContainer() override { return Container; }
    bool HasViews() override { return !Views.empty(); }
    // Only views that are TAbstrMusicForm count; the first whose view index matches is returned,
    // else null.
    TAbstrMusicForm* FindView(int viewIndex) override
    {
        for (QWidget* view : Views)
            if (auto* form = qobject_cast<TAbstrMusicForm*>(view))
                if (form->GetViewIndex() == viewIndex)
                    return form;
        return nullptr;
    }
    // The static_cast requires every node of the tree to be a FakeObject.
    void SetParent(TAbstrMusicObject* parent) override { Parent = static_cast<FakeObject*>(parent); }
    void SetName(const QString& name) override { Name = name; }
    void SetFileName(const QString& name) override { FileName = name; }
    void SetParameters(TAbstrParameters* parms) override { Parms = static_cast<FakeParms*>(parms); }
    // Returns 0 when the name is absent and 1 when found, the reverse of FakeParms.
    int GetAttributeValue(const QString& name, QVariant& value) override
    {
        auto it = Attributes.find(name);
        if (it == Attributes.end())
            return 0;
        value = it->second;
        return 1;
    }
    int SetAttributeValue(const QString& name, const QVariant& value) override
    {
        Attributes[name] = value;
        return 1;
    }
    // Edits the view reports mark the composition changed, as its
    // composition object does.
    int Signal(AMOEvent event, int) override
    {
        if (event == amoContentsChanged)
            Attributes[QStringLiteral("Changed")] = true;
        return 0;
    }
    // The reference is looked up first. cpBefore and cpAfter with a reference not among the
    // children both insert at the end. The child is not removed from any earlier parent's list
    // here.
    int AddChild(TAbstrMusicObject* child, TAbstrMusicObject* ref, TChildPosition pos) override
    {
        if (!Container)
            throw ENotContainer();
        auto* c = static_cast<FakeObject*>(child);
        auto at = std::find(Children.begin(), Children.end(), ref);
        switch (pos) {
        case cpFirst: Children.insert(Children.begin(), c); break;
        case cpBefore: Children.insert(at, c); break;
        case cpAfter: Children.insert(at == Children.end() ? at : at + 1, c); break;
        case cpLast: Children.push_back(c); break;
        }
        c->Parent = this;
        return 1;
    }
    // An object that is not a child is ignored.
    void RemoveChild(TAbstrMusicObject* child) override
    {
        auto it = std::find(Children.begin(), Children.end(), child);
        if (it != Children.end()) {
            (*it)->Parent = nullptr;
            Children.erase(it);
        }
    }
    void AddView(QWidget* view) override { Views.push_back(view); }
    // Removes every occurrence of the view.
    void RemoveView(QWidget* view) override
    {
        Views.erase(std::remove(Views.begin(), Views.end(), view), Views.end());
    }
    void RefreshViews() override
    {
        // Walks a copy of the list, so views added or removed while the messages are handled do
        // not disturb the loop.
        for (QWidget* view : std::vector<QWidget*>(Views))
            kvSendMessage(view, WM_REFRESHVIEW, 0, 0);
    }
    // Each call logs one line "name from..to", for example "Track 1 0..1920", before any drawing.
    void Display(TAbstrMusicForm& view, QRect& row, int from, int to) override
    {
        if (Log)
            Log->push_back(Name.toStdString() + " " + std::to_string(from) + ".." + std::to_string(to));
        if (Draw)
            Draw(view, row, from, to);
    }
    void SetDisplayInfo(const TDataDisplayInfo&) override {}
    void GetDisplayInfo(TDataDisplayInfo&) override {}
    // Nothing is saved, loaded or composed; these calls return zero or do nothing.
    int Save(TAbstrKVFiler&) override { return 0; }
    int SaveToStream(unsigned char** buffer) override
    {
        *buffer = nullptr;
        return 0;
    }
    void LoadFromStream(const unsigned char*, int) override {}
    void PreCompose(TAbstrCompEnvironment&, int, int) override {}
    int Compose(TAbstrCompEnvironment&, int) override { return 0; }
    void PostCompose(TAbstrCompEnvironment&, int) override {}
};

// An undo buffer that stores nothing to undo: it logs each kind of entry as one line and remembers
// which objects were cleared.
class FakeUndo : public TAbstrUndoBuffer {
public:
    TCallLog* Log = nullptr;
    std::vector<TAbstrMusicObject*> ClearedFor;
    bool CanUndo(TAbstrMusicObject*) override { return false; }
    bool CanRedo(TAbstrMusicObject*) override { return false; }
    int Clear() override { return 0; }
    // Remembers each object in call order and returns 0.
    int ClearFor(TAbstrMusicObject* object) override
    {
        ClearedFor.push_back(object);
        return 0;
    }
    // Logs "undo <description> <name> start..end". The object must be a FakeObject, because its
    // name is read through a static_cast; the call always reports success with 1.
    int AddUndo(const QString& description, TAbstrMusicObject* object, int start, int end) override
    {
        if (Log)
            Log->push_back("undo " + description.toStdString() + " " +
                           static_cast<FakeObject*>(object)->Name.toStdString() + " " +
                           std::to_string(start) + ".." + std::to_string(end));
        return 1;
    }
    int Undo(TAbstrMusicObject*) override { return 0; }
    int Redo(TAbstrMusicObject*) override { return 0; }
    int Reserved() override { return 0; }
    // Same line but ending in "alone", for an undo of the object without a time range.
    int AddObjectUndo(const QString& description, TAbstrMusicObject* object) override
    {
        if (Log)
            Log->push_back("undo " + description.toStdString() + " " +
                           static_cast<FakeObject*>(object)->Name.toStdString() + " alone");
        return 1;
    }
    // Same line but ending in "edited"; the saved data and the number passed with it are not kept.
    int AddEditUndo(const QString& description, TAbstrMusicObject* object, const QByteArray&, quint64) override
    {
        if (Log)
            Log->push_back("undo " + description.toStdString() + " " +
                           static_cast<FakeObject*>(object)->Name.toStdString() + " edited");
        return 1;
    }
};

// An engine that composes nothing: it logs each request to compose or stop and lets a test decide
// whether it claims to be composing.
class FakeEngine : public TAbstrCompositionEngine {
public:
    TCallLog* Log = nullptr;
    std::vector<TAbstrParameters*> Selected;
    bool Composing = false;
    int Stops = 0;
    void Put(const std::string& line)
    {
        if (Log)
            Log->push_back(line);
    }
    int RegisterVariable(const QString&) override { return 0; }
    int GetVariableCount() override { return 0; }
    const QString* GetVariableName(int) override { return nullptr; }
    int FindVariable(const QString&) override { return -1; }
    void AddAlgorithm(TAbstrAlgoParameters*) override {}
    // Logs, for example, "composeAll Song 0..9600 realtime"; without real time the suffix is left
    // off.
    void ComposeAll(TAbstrMusicObject* root, int start, int end, bool realTime) override
    {
        Put("composeAll " + static_cast<FakeObject*>(root)->Name.toStdString() + " " +
            std::to_string(start) + ".." + std::to_string(end) + (realTime ? " realtime" : ""));
    }
    // Keeps a copy of the selection for the test and logs only its size and range.
    void ComposeSelected(std::vector<TAbstrParameters*>& objects, int start, int end,
                         bool realTime) override
    {
        Selected = objects;
        Put("composeSelected " + std::to_string(objects.size()) + " " + std::to_string(start) +
            ".." + std::to_string(end) + (realTime ? " realtime" : ""));
    }
    void PushEnvironment() override {}
    void PopEnvironment() override {}
    TAbstrCompEnvironment* GetEnvironment() override { return nullptr; }
    // Counts the stops as well as logging them, so a test can check how many came without a log.
    void Stop() override
    {
        ++Stops;
        Put("engine stop");
    }
    // Reports the Composing field for any object.
    bool IsComposing(TAbstrMusicObject*) override { return Composing; }
    void Reserved() override {}
};

// An audio controller that logs playing, recording and stopping and reports a playing state the
// test sets.
class FakeIO : public FakeIOController {
public:
    TCallLog* Log = nullptr;
    bool Playing = false;
    // Reported as the current device, and the device every instrument CreateInstrument makes
    // starts with.
    int CurrentDevice = 7;
    void Put(const std::string& line)
    {
        if (Log)
            Log->push_back(line);
    }
    int GetCurrentDeviceID() override { return CurrentDevice; }
    // The device argument is ignored; the instrument takes CurrentDevice as it is at the time of
    // the call.
    TAbstrInstrument* CreateInstrument(int) override { return new FakeInstrument(CurrentDevice); }
    void Record(TAbstrMusicObject*, int start, int end) override
    {
        Put("record " + std::to_string(start) + ".." + std::to_string(end));
    }
    void Play(TAbstrMusicObject*, int start, int end) override
    {
        Put("play " + std::to_string(start) + ".." + std::to_string(end));
    }
    // Logged differently from Stop so a test can tell the two calls apart.
    void StopIfPlaying(TAbstrMusicObject*) override { Put("io stopIfPlaying"); }
    void Stop() override { Put("io stop"); }
    bool IsPlaying(TAbstrMusicObject*) override { return Playing; }
};

// The database as far as presets go.
class FakeDB : public FakeDBConnect {
public:
    QString PresetName;
    QByteArray PresetData;
    QString SavedName;
    int SavedType = 0;
    QByteArray SavedData;
    // Keeps the name, the type id and a copy of the stream, which must not be null; always reports
    // success.
    int SavePreset(QString& name, int typeID, int, QByteArray* stream) override
    {
        SavedName = name;
        SavedType = typeID;
        SavedData = *stream;
        return 1;
    }
    // Overwrites the caller's name and stream with PresetName and PresetData whatever name was
    // asked for; always reports success.
    int LoadPreset(QString& name, int, QByteArray* stream) override
    {
        name = PresetName;
        *stream = PresetData;
        return 1;
    }
};

// A factory that hands out whatever DB, engine, audio controller and undo buffer the test
// assigned, counts help, save and save-as requests, and builds new components only through
// MakeComponent.
class FakeFactory : public TAbstrFactory {
public:
    TAbstrDBConnect* DB = nullptr;
    int HelpShown = 0;
    // Returned by ShowHelp, so a test can pose as a kind that has no help topic.
    int HelpAnswer = 1;  // 0: the kind has no help topic
    TAbstrCompositionEngine* Engine = nullptr;
    TAbstrIOController* IO = nullptr;
    TAbstrUndoBuffer* Undo = nullptr;
    int Saves = 0, SavesAs = 0;
    // What NewComponent and InsertAlgorithm add (null: nothing).
    std::function<TAbstrMusicObject*(TAbstrMusicObject*)> MakeComponent;

    void RegisterService(const QString&, void*) override {}
    QCoreApplication* GetApplication() override { return qApp; }
    TAbstrIOController* GetAudioController() override { return IO; }
    TAbstrCompositionEngine* GetCompositionEngine() override { return Engine; }
    TAbstrDBConnect* GetDataDBConnection() override { return DB; }
    void* GetScriptEngine() override { return nullptr; }
    TAbstrUndoBuffer* GetUndoBuffer() override { return Undo; }
    TMaxMidi* GetMaxMidi() override { return nullptr; }
    TMaxMidiSMF* GetMaxMidiSMF() override { return nullptr; }
    TAbstrEventFilter* GetEventFilter() override { return nullptr; }
    TAbstrEditor* GetEditor(int) override { return nullptr; }
    TAbstrAnalysis* GetAnalysis(int) override { return nullptr; }
    int GetViewCount() override { return 1; }
    QAction* CreateViewMenuItem(QObject*, int) override { return nullptr; }
    int ShowSetUpDialog() override { return 0; }
    void RegisterComponent(int, int, const char*, TModuleHandle) override {}
    int ShowHelp(int typeID) override
    {
        HelpShown = typeID;
        return HelpAnswer;
    }
    void SetDefaultView(int) override {}
    TAbstrMusicObject* NewComposition() override { return nullptr; }
    void OpenView(TAbstrMusicObject*, int) override {}
    TAbstrMusicObject* CreateMusicObject(TAbstrParameters*) override { return nullptr; }
    // NewComponent and InsertAlgorithm share the one MakeComponent hook, each passing the object
    // it was given.
    TAbstrMusicObject* NewComponent(TAbstrMusicObject* parent) override
    {
        return MakeComponent ? MakeComponent(parent) : nullptr;
    }
    TAbstrParameters* CreateParameters(int, TAbstrMusicObject*) override { return nullptr; }
    int InsertedAlgorithm = 0;  // the unique id InsertAlgorithm was last asked for
    TAbstrMusicObject* InsertAlgorithm(TAbstrMusicObject* target, int uniqueID) override
    {
        // Recorded before the hook runs, so it is set even when nothing is made.
        InsertedAlgorithm = uniqueID;
        return MakeComponent ? MakeComponent(target) : nullptr;
    }
    TAbstrMusicObject* OpenFromDialog() override { return nullptr; }
    TAbstrMusicObject* OpenFile(const QString&) override { return nullptr; }
    // A static empty string, so the returned reference stays valid after the call.
    const QString& GetOpenedFileName() override
    {
        static const QString none;
        return none;
    }
    const QString& GetPictureFileName(const QString*) override
    {
        static const QString none;
        return none;
    }
    // A save through the dialog clears the composition's mark, as writing it
    // does; a cancelled dialog (SaveAsSaves false) leaves it.
    bool SaveAsSaves = true;
    // Every call is counted, cancelled or not; only a completed save with a non-null root clears
    // "Changed", which FakeObject::Signal sets.
    void SaveAs(TAbstrMusicObject* root) override
    {
        ++SavesAs;
        if (SaveAsSaves && root)
            root->SetAttributeValue(QStringLiteral("Changed"), false);
    }
    // Counts saves without writing anything or touching the composition's mark.
    void Save(const QString&, TAbstrMusicObject*) override { ++Saves; }
    void MakeDeltaTimes(MidiEvent*, int) override {}
};

// The window's private state, for the tests' eyes only.
struct TChildFormProbe {
    TChildForm& F;
    double& TicksPerPixel() { return F.FTicksPerPixel; }
    int& Quantise() { return F.FQuantise; }
    int& QuantiseImage() { return F.FQuantiseImage; }
    int& Length() { return F.FLength; }
    int& TicksPerMeasure() { return F.FTicksPerMeasure; }
    int& TicksPerBeat() { return F.FTicksPerBeat; }
    int& BeatsPerMeasure() { return F.FBeatsPerMeasure; }
    int& PlayCursorX() { return F.FPlayCursorX; }
    bool& Composing() { return F.FComposing; }
    bool& Playing() { return F.FPlaying; }
    bool& OwnRow() { return F.FOwnRow; }
    TMEvent*& SelectedEvent() { return F.FSelectedEvent; }
    TFrame& Frame() { return F.FFrame; }
    std::vector<bool>& ExpandedStates() { return F.FExpandedStates; }
    QImage& Bitmap() { return F.FBitmap; }
    QScrollBar* ScrollBar() { return F.ScrollBar; }
    QTreeWidget* Tree() { return F.TreeView; }
    QMenu* PropertiesMenu() { return F.PropertiesMenu; }
    QImage& RulerBitmap() { return F.FRulerBitmap; }
    QWidget* ZoomInButton() { return F.ZoomInBtn; }
    QToolButton* QuantiseButton() { return F.QuantiseButton; }
    QWidget* ZoomOutButton() { return F.ZoomOutBtn; }
    // The time line's picture, the first widget of its panel (its class is
    // the window's own).
    QWidget* TimeLine() { return F.Panel1->layout()->itemAt(0)->widget(); }
    int PageSize() { return F.FPageSize; }
    int LargeChange() { return F.FLargeChange; }
    int Width() { return F.TimeLineWidth(); }
    int LeftEdge() { return F.TimeLineLeftEdge(); }
    void ZoomIn() { F.ZoomIn(); }
    void ZoomOut() { F.ZoomOut(); }
    bool OpenCanvas() { return F.OpenCanvas(); }
    void CloseCanvas() { F.CloseCanvas(); }
    void PaintTimeLine() { F.PaintTimeLine(); }
    void QuantiseButtonClick() { F.QuantiseButtonClick(); }
    int XToSnappedTime(int x) { return F.XToSnappedTime(x); }
    void MoveUp() { F.MoveUp1Click(); }
    void MoveDown() { F.MoveDown1Click(); }
    void Delete() { F.DeleteObjectClick(); }
    void Copy() { F.CopyComponentClick(); }
    void Insert() { F.InsertClick(); }
    size_t PanelCount() { return F.FInstrDisplays.size(); }
    TAbstrMusicObject* CurrentObject() { return F.FCurrentObject; }
    bool EventEditing() { return F.FEventEditing; }
    // The popup menu's item of that caption, after the menu's rule ran.
    QAction* MenuItem(const QString& caption)
    {
        // The popup handler runs first so each item's enabled and visible state reflects the
        // current selection; the item is then looked up by its caption.
        F.PropertiesMenuPopup();
        return itemOf(F.PropertiesMenu, caption);
    }
    void LoadPreset() { F.LoadPresetClick(); }
    void SavePreset() { F.SavePresetClick(); }
    // The row rectangle of the tree item that shows the object.
    QRect RowRect(TAbstrMusicObject* obj) { return F.RowRect(F.FindNode(obj)); }
    std::vector<TAbstrMusicObject*> Rows()
    {
        std::vector<TAbstrMusicObject*> out;
        // Follows the rows in the order the window displays them, mapped back to their objects.
        for (QTreeWidgetItem* item : F.RowsInDisplayOrder())
            out.push_back(F.ObjectOf(item));
        return out;
    }
    QTreeWidgetItem* Row(TAbstrMusicObject* obj) { return F.FindNode(obj); }
    QString CursorLabel() { return F.txtCurrentTime->text(); }
    // Builds the mouse event as Qt reports it: a press carries the button and holds it, a move
    // reports no button while the button is held, a release reports the button with none held. A
    // drag is press at 100, move to 150, release at 150; any type other than press or move goes to
    // the up handler.
    void MouseOnTimeLine(QEvent::Type type, int x, int y, Qt::MouseButton button,
                         Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QPointF pos(x, y);
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent e(type, pos, pos, type == QEvent::MouseMove ? Qt::NoButton : button, held,
                      modifiers);
        if (type == QEvent::MouseButtonPress)
            F.Image1MouseDown(&e);
        else if (type == QEvent::MouseMove)
            F.Image1MouseMove(&e);
        else
            F.Image1MouseUp(&e);
    }
    // y is fixed at 5, inside the ruler. Unlike the time line, a move here still reports the
    // button as the event's button.
    void MouseOnRuler(QEvent::Type type, int x, Qt::MouseButton button,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QPointF pos(x, 5);
        QMouseEvent e(type, pos, pos, button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button),
                      modifiers);
        if (type == QEvent::MouseButtonPress)
            F.MeasureImageMouseDown(&e);
        else if (type == QEvent::MouseMove)
            F.MeasureImageMouseMove(&e);
        else
            F.MeasureImageMouseUp(&e);
    }
};

// A composition: a root container with the meter attributes and tracks.
struct FakeComposition {
    // Not deleted by this struct; the test owns the tree and frees it by deleting Root.
    FakeObject* Root;
    // The defaults give 240 × 4 = 960 ticks per measure, so a length of 9600 is ten measures.
    explicit FakeComposition(int length = 9600, int ticksPerBeat = 240, int beats = 4)
    {
        // The root is a container named "Song" whose flags mark it as the composition; the meter
        // attributes below are what the view reads from it.
        Root = new FakeObject(QStringLiteral("Song"), true, new FakeParms(obfComposition | obfContainer));
        Root->Attributes[QStringLiteral("Length")] = length;
        Root->Attributes[QStringLiteral("TicksPerBeat")] = ticksPerBeat;
        Root->Attributes[QStringLiteral("BeatsPerMeasure")] = beats;
    }
};
