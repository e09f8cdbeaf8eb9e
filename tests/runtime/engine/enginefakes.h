// Small stand-ins for what the engine composes and whom it tells: a factory
// that keeps its services, parameter objects and music objects whose compose
// calls run test hooks, an input/output controller that records
// PlayWhileComposing, and a receiver of the engine's window messages.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHash>
#include <QObject>
#include <QThread>
#include <functional>
#include <mutex>
#include <ostream>
#include <vector>

#include "abstrcompenv.h"
#include "abstrmusicobject.h"
#include "abstrparameters.h"
#include "fakefactory.h"
#include "fakeiocontroller.h"
#include "fakemusicobject.h"
#include "kvwindowmessages.h"

// The tests need an event loop on the main thread for the posted messages.
inline QCoreApplication* testApp()
{
    // The lambda runs once, on the first call; argc and argv are static because QCoreApplication
    // keeps referring to them for as long as it lives.
    static QCoreApplication* app = [] {
        static int argc = 1;
        static char name[] = "test_engine";
        static char* argv[] = {name, nullptr};
        return new QCoreApplication(argc, argv);
    }();
    return app;
}

// Runs the event loop until the condition holds; the limit only guards
// against a hang.
inline bool processEventsUntil(const std::function<bool()>& condition, int limitMs = 30000)
{
    QElapsedTimer clock;
    clock.start();
    // Returns true as soon as the condition holds and false once limitMs has passed; each pass
    // processes events for up to 10 ms and then sleeps 1 ms.
    while (!condition()) {
        if (clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Keeps the services registered with it by name, as the real factory does.
class TestFactory : public FakeFactory {
public:
    // Names are lowered both on insert and on lookup, so "AudioController" and "audiocontroller"
    // share one slot.
    QHash<QString, void*> Services;  // by lower-case name

    // QHash::value yields nullptr for an unknown name, so each getter below returns null until its
    // service is registered.
    void* Service(const QString& name) const { return Services.value(name.toLower()); }

    // Registering the same name again replaces the earlier pointer.
    void RegisterService(const QString& name, void* service) override
    {
        Services.insert(name.toLower(), service);
    }
    TAbstrIOController* GetAudioController() override
    {
        // The cast from void* is only correct if the pointer registered under this name really is
        // of this type.
        return static_cast<TAbstrIOController*>(Service("AudioController"));
    }
    TAbstrCompositionEngine* GetCompositionEngine() override
    {
        return static_cast<TAbstrCompositionEngine*>(Service("CompositionEngine"));
    }
    TAbstrDBConnect* GetDataDBConnection() override
    {
        return static_cast<TAbstrDBConnect*>(Service("DataDBConnection"));
    }
};

// What a composing object was asked to do, safe to read from the main thread
// while a worker composes.
struct ComposeLog {
    // Mutable so the const readers can lock; one mutex guards all three lists.
    mutable std::mutex Lock;
    std::vector<int> PreComposeStarts;
    std::vector<int> ComposeTimes;
    std::vector<int> PostComposeTimes;

    // The list must be one of this log's own vectors, or the lock does not cover it.
    void Add(std::vector<int>& list, int time)
    {
        std::lock_guard<std::mutex> lock(Lock);
        list.push_back(time);
    }
    // Returns a copy made under the lock, so the main thread can inspect it while a worker keeps
    // appending.
    std::vector<int> Get(const std::vector<int>& list) const
    {
        std::lock_guard<std::mutex> lock(Lock);
        return list;
    }
    std::vector<int> Steps() const { return Get(ComposeTimes); }
    std::vector<int> PostComposes() const { return Get(PostComposeTimes); }
    std::vector<int> PreComposes() const { return Get(PreComposeStarts); }
};

// A parameter object, usable as an algorithm too; each compose call is logged
// and then handed to its hook.
class TestParameters : public TAbstrAlgoParameters {
public:
    ComposeLog Log;
    TAbstrMusicObject* Owner = nullptr;
    std::function<void(TAbstrCompEnvironment&, int)> OnCompose;
    std::function<void(TAbstrCompEnvironment&, int)> OnPostCompose;
    std::function<int(TAbstrCompEnvironment&, TVariableProperties&)> OnMap;
    std::function<float(TAbstrCompEnvironment&, TVariableProperties&)> OnFMap;
    std::function<int(TAbstrCompEnvironment&, TVariableProperties&)> OnApplyConstraints;
    QString Name, Empty;

    // Only the start time is logged; the end is ignored, and the state is always csActive.
    CompState PreCompose(TAbstrCompEnvironment&, int start, int) override
    {
        Log.Add(Log.PreComposeStarts, start);
        return csActive;
    }
    // The time is logged before the hook runs, so even a hook that blocks or waits leaves its step
    // visible to the main thread.
    CompState Compose(TAbstrCompEnvironment& env, int time) override
    {
        Log.Add(Log.ComposeTimes, time);
        if (OnCompose)
            OnCompose(env, time);
        return csActive;
    }
    void PostCompose(TAbstrCompEnvironment& env, int time) override
    {
        Log.Add(Log.PostComposeTimes, time);
        if (OnPostCompose)
            OnPostCompose(env, time);
    }
    int Map(TAbstrCompEnvironment& env, TVariableProperties& v) override
    {
        // Without a hook the variable's current value is passed through unchanged.
        return OnMap ? OnMap(env, v) : v.Value;
    }
    float fMap(TAbstrCompEnvironment& env, TVariableProperties& v) override
    {
        // Without a hook the value is converted with kvFieldAsFloat.
        return OnFMap ? OnFMap(env, v) : kvFieldAsFloat(v.Value);
    }
    int ApplyConstraints(TAbstrCompEnvironment& env, TVariableProperties& v) override
    {
        return OnApplyConstraints ? OnApplyConstraints(env, v) : 99;
    }

    TAbstrParameters* Clone() const override { return nullptr; }
    int GetParmTypeID() const override { return 0; }
    int GetParmTypeFlags() const override { return 0; }
    // Owner and Name are the only state these overrides keep; the other members return fixed
    // answers or do nothing.
    TAbstrMusicObject* GetOwner() const override { return Owner; }
    TAbstrInstrument* GetInstrument() const override { return nullptr; }
    int GetDataID() const override { return 0; }
    void SetOwner(TAbstrMusicObject* owner) override { Owner = owner; }
    void SetInstrument(TAbstrInstrument*) override {}
    void SetDataID(int) override {}
    int Signal(TAMOCodes::AMOEvent, int) const override { return 0; }
    int GetAttributeCount() const override { return 0; }
    void GetAttributeName(QString&, int) const override {}
    int GetAttributeValue(const QString&, QVariant&) const override { return 0; }
    int SetAttributeValue(const QString&, const QVariant&) const override { return 0; }
    void ShowEditor() override {}
    CompMode GetCompositionMode() const override { return cmReplace; }
    CompState GetCompositionState() const override { return csActive; }
    // The mode is echoed but not stored, so GetCompositionMode still reports cmReplace.
    CompMode SetCompositionMode(CompMode mode) const override { return mode; }
    void SetCompositionState(CompState, int) const override {}
    int GetCompTime() const override { return 0; }
    void SetCompTime(int) const override {}
    TMEvent* GetCurrentTMEvent() const override { return nullptr; }
    void InsertTMEvent(const TMEvent*, const TAbstrParameters*) const override {}
    void Save(TAbstrKVFiler&) const override {}
    int SaveToStream(unsigned char**, int) const override { return 0; }
    void LoadFromStream(unsigned char*, int) override {}
    void WriteCSText(int, int, int, int, FILE*) const override {}
    void MidiToData(MidiEvent*, int) override {}
    void MidiToData(const TMidiEventVector&) override {}
    void MidiToData(const TMidiNoteVector&) override {}
    int DataToMidi(MidiEvent**, bool) const override { return 0; }
    void DataToMidi(TMidiEventSet&, int, int) const override {}
    void DataToMidi(TMidiNoteSet&, int, int) const override {}
    int GetVariableCount() const override { return 0; }
    // Empty is a member so the returned reference stays valid after the call.
    const QString& GetVariableName(int) const override { return Empty; }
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
    int GetTMEPropertyCount() const override { return 0; }
    int GetTMEPropertyInfo(TMEPropertySpecs&, QString&, int) const override { return 0; }
    int GetTMEPropertyValue(const TMEvent*, const QString&, QVariant&) const override { return 0; }
    int SetTMEPropertyValue(const TMEvent*, const QString&, const QVariant&) const override
    {
        return 0;
    }
    const QString& GetName() const override { return Name; }
    void SetName(const QString& name) override { Name = name; }
    int GetControlVariableCount() const override { return 0; }
    const QString& GetControlVariableName(int) const override { return Empty; }
    bool GetControlVariableSelected(int) const override { return false; }
    void SetControlVariableSelected(int, bool) override {}
    int GetControlVariableMapping(int) const override { return 0; }
    void SetControlVariableMapping(int, int) override {}
};

// The root of a tree as the engine sees it: its compose calls are logged and
// handed to hooks.
class TestMusicObject : public FakeMusicObject {
public:
    ComposeLog Log;
    std::function<void(TAbstrCompEnvironment&, int, int)> OnPreCompose;
    std::function<void(TAbstrCompEnvironment&, int)> OnCompose;
    std::function<void(TAbstrCompEnvironment&, int)> OnPostCompose;

    // Logs only the start, but passes both start and end to the hook.
    void PreCompose(TAbstrCompEnvironment& env, int start, int end) override
    {
        Log.Add(Log.PreComposeStarts, start);
        if (OnPreCompose)
            OnPreCompose(env, start, end);
    }
    // Always answers 1 after logging and running the hook.
    int Compose(TAbstrCompEnvironment& env, int time) override
    {
        Log.Add(Log.ComposeTimes, time);
        if (OnCompose)
            OnCompose(env, time);
        return 1;
    }
    void PostCompose(TAbstrCompEnvironment& env, int time) override
    {
        Log.Add(Log.PostComposeTimes, time);
        if (OnPostCompose)
            OnPostCompose(env, time);
    }
};

// Records PlayWhileComposing and the thread it came on.
class TestIOController : public FakeIOController {
public:
    struct PlayCall {
        TAbstrMusicObject* Object;
        int Start;
        int End;
        // True when the call came on the thread that owns the application object.
        bool OnMainThread;
    };
    std::vector<PlayCall> PlayCalls;

    void PlayWhileComposing(TAbstrMusicObject* object, int start, int end) override
    {
        // Needs an application object to exist already, such as the one from testApp(); otherwise
        // instance() is null.
        PlayCalls.push_back(
            {object, start, end, QThread::currentThread() == QCoreApplication::instance()->thread()});
    }
};

// Stands in for the main window: keeps the engine's messages in the order
// they arrive.
class MessageRecorder : public QObject {
public:
    struct Message {
        int Type;
        long long WParam;
        // Equality lets tests compare whole message sequences with EXPECT_EQ; PrintTo below makes
        // failures readable.
        bool operator==(const Message& o) const { return Type == o.Type && WParam == o.WParam; }
    };
    std::vector<Message> Messages;

    int Count(int type) const
    {
        // Each match adds 1, since the bool converts to 0 or 1.
        int n = 0;
        for (const Message& m : Messages)
            n += m.Type == type;
        return n;
    }

protected:
    bool event(QEvent* e) override
    {
        const int type = int(e->type());
        // Every event type from WM_COMPOSESTARTED to WM_COMPOSEDONE, inclusive, is recorded in
        // arrival order and marked handled; all other events go to QObject::event.
        if (type >= WM_COMPOSESTARTED && type <= WM_COMPOSEDONE) {
            // The static_cast relies on every event in that range being a KVMessageEvent.
            Messages.push_back({type, static_cast<KVMessageEvent*>(e)->WParam});
            return true;
        }
        return QObject::event(e);
    }
};

// Prints the type in hexadecimal and WParam in decimal, and std::dec restores the stream
// afterwards.
inline void PrintTo(const MessageRecorder::Message& m, std::ostream* os)
{
    *os << "{0x" << std::hex << m.Type << std::dec << ", " << m.WParam << "}";
}
