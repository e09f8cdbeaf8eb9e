#include "compositionengine.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <cstdint>
#include <limits>

#include "abstrfactory.h"
#include "abstriocontroller.h"
#include "abstrmusicobject.h"
#include "compenv.h"
#include "composethread.h"
#include "kvmessages.h"
#include "kvwindowmessages.h"

namespace {

const char* const kBuiltInVariables[] = {"Pitch",    "Voice Count", "Chordal Intervals", "Volume",
                                         "Duration", "Articulation", "Probability"};
constexpr int kSavedEnvironments = 8;
constexpr int kFirstStepSpan = 960;  // the second step comes at most one measure after the first
constexpr int kDefaultTimeStep = 60;
constexpr int kStopWaitMs = 5000;

const char* const kComposeErrorText = "Composing stopped: %1";
const char* const kUnknownError = "unknown error";
const char* const kStillFinishingText =
    "The previous composition is still finishing. Please try again in a moment.";

QString composeErrorText(const QString& error)
{
    return QString::fromLatin1(kComposeErrorText)
        .arg(error.isEmpty() ? QString::fromLatin1(kUnknownError) : error);
}

int saturatedSum(int a, int b)
{
    return int(std::clamp<int64_t>(int64_t(a) + b, std::numeric_limits<int>::min(),
                                   std::numeric_limits<int>::max()));
}

}  // namespace

TCompositionEngine::TCompositionEngine(TAbstrFactory* factory) : Factory(factory)
{
    if (Factory)
        Factory->RegisterService(QStringLiteral("CompositionEngine"),
                                 static_cast<TAbstrCompositionEngine*>(this));
    SyncEvent = KVNamedEvent::Open(QStringLiteral("KVComposeSync"));
    DoneEvent = KVNamedEvent::Open(QStringLiteral("KVComposeDone"));
    for (const char* name : kBuiltInVariables)
        RegisterVariable(QString::fromLatin1(name));
    Environment = std::make_unique<TCompEnvironment>(Factory, this);
    for (int i = 0; i < kSavedEnvironments; ++i)
        SavedEnvironments.push_back(std::make_unique<TCompEnvironment>(Factory, this));
}

TCompositionEngine::~TCompositionEngine()
{
    StopRun(false);
    // The worker uses the environments; it has been asked to end, and it ends
    // after its current step, so it is waited for before they go.
    if (Worker)
        Worker->Join();
}

int TCompositionEngine::RegisterVariable(const QString& name)
{
    std::lock_guard<std::mutex> lock(VariablesLock);
    for (size_t i = 0; i < VariableNames.size(); ++i)
        if (VariableNames[i].compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    VariableNames.push_back(name);
    return int(VariableNames.size()) - 1;
}

int TCompositionEngine::GetVariableCount()
{
    std::lock_guard<std::mutex> lock(VariablesLock);
    return int(VariableNames.size());
}

const QString* TCompositionEngine::GetVariableName(int index)
{
    std::lock_guard<std::mutex> lock(VariablesLock);
    if (index < 0 || size_t(index) >= VariableNames.size())
        return nullptr;
    return &VariableNames[size_t(index)];
}

int TCompositionEngine::FindVariable(const QString& name)
{
    std::lock_guard<std::mutex> lock(VariablesLock);
    for (size_t i = 0; i < VariableNames.size(); ++i)
        if (VariableNames[i].compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

void TCompositionEngine::AddAlgorithm(TAbstrAlgoParameters* algo)
{
    std::lock_guard<std::mutex> lock(RunLock);
    Algorithms.push_back(algo);
}

std::vector<TAbstrAlgoParameters*> TCompositionEngine::AlgorithmsSnapshot()
{
    std::lock_guard<std::mutex> lock(RunLock);
    return Algorithms;
}

void TCompositionEngine::AlgorithmsSnapshot(std::vector<TAbstrAlgoParameters*>& into)
{
    std::lock_guard<std::mutex> lock(RunLock);
    into.assign(Algorithms.begin(), Algorithms.end());
}

void TCompositionEngine::ComposeAll(TAbstrMusicObject* root, int start, int end, bool realTime)
{
    StopRun(true);
    if (!EarlierWorkerEnded())
        return;
    {
        std::lock_guard<std::mutex> lock(RunLock);
        ComposedObject = root;
        Selected.clear();
    }
    StartRun(rkAll, root, {}, start, end, realTime);
}

void TCompositionEngine::ComposeSelected(std::vector<TAbstrParameters*>& objects, int start,
                                         int end, bool realTime)
{
    StopRun(!objects.empty());
    if (objects.empty()) {
        kvBeep();
        return;
    }
    if (!EarlierWorkerEnded())
        return;
    TAbstrParameters* last = objects.back();
    {
        std::lock_guard<std::mutex> lock(RunLock);
        Selected = objects;
        ComposedObject = last ? last->GetOwner() : nullptr;
    }
    StartRun(rkSelected, last ? last->GetOwner() : nullptr, objects, start, end, realTime);
}

void TCompositionEngine::StartRun(TRunKind kind, TAbstrMusicObject* object,
                                  std::vector<TAbstrParameters*> selected, int start, int end,
                                  bool realTime)
{
    RealTime = realTime;
    StartTime = start;
    StepTime = start;
    NextStepTime = saturatedSum(start, kFirstStepSpan);
    EndTime = end;
    SavedDepth = 0;
    Environment->Reset();

    // Pre-composing runs here on the main thread, before the worker exists.
    try {
        for (TAbstrAlgoParameters* algo : AlgorithmsSnapshot())
            if (algo)
                algo->PreCompose(*Environment, start, end);
        if (kind == rkAll) {
            if (object)
                object->PreCompose(*Environment, start, end);
        } else {
            for (TAbstrParameters* parms : selected)
                if (parms)
                    parms->PreCompose(*Environment, start, end);
        }
    } catch (const std::exception& e) {
        FailRun(QString::fromLocal8Bit(e.what()));
        return;
    } catch (...) {
        FailRun(QString());
        return;
    }

    TRunSetup setup;
    setup.Object = object;
    setup.Selected = std::move(selected);
    setup.Start = start;
    setup.End = end;
    setup.RealTime = realTime;
    setup.AudioController = realTime && Factory ? Factory->GetAudioController() : nullptr;

    // No worker runs now, so signals left from earlier runs are stale.
    SyncEvent.Reset();
    DoneEvent.Reset();
    auto control = std::make_shared<TRunControl>();
    {
        std::lock_guard<std::mutex> lock(RunLock);
        CurrentRun = control;
    }
    LatestRun = control;
    if (kind == rkAll)
        Worker = std::make_unique<TComposeThread>(this, control, std::move(setup));
    else
        Worker = std::make_unique<TComposeSelectedThread>(this, control, std::move(setup));
    try {
        Worker->Start();
    } catch (const std::exception& e) {  // the system refused a thread
        {
            std::lock_guard<std::mutex> lock(RunLock);
            CurrentRun.reset();
            control->Ended = true;
        }
        Worker.reset();
        FailRun(QString::fromLocal8Bit(e.what()));
    }
}

void TCompositionEngine::FailRun(const QString& error)
{
    {
        std::lock_guard<std::mutex> lock(RunLock);
        ComposedObject = nullptr;
        Selected.clear();
        Algorithms.clear();
    }
    kvShowMessage(composeErrorText(error));
    // The views wait for the done message to leave their composing state.
    kvPostMessage(kvMainForm(), WM_COMPOSEDONE, 0, 0);
}

void TCompositionEngine::Stop()
{
    StopRun(false);
}

void TCompositionEngine::StopRun(bool replacing)
{
    // A play request of the latest run that has not reached the main thread
    // yet must not start playback after this.
    if (LatestRun)
        LatestRun->Stopped = true;
    std::shared_ptr<TRunControl> control;
    {
        std::lock_guard<std::mutex> lock(RunLock);
        control = CurrentRun;
        if (!control)
            return;
        // From here on the run is no longer the current one: its worker
        // changes nothing of the engine when it ends.
        CurrentRun.reset();
        control->Replaced = replacing;
    }
    if (!Worker)
        return;
    SyncEvent.Set();  // wakes a worker that waits for the play clock
    Worker->Terminate();
    SyncEvent.Set();
    if (!DoneEvent.Wait(kStopWaitMs))
        return;  // abandoned: it may still finish its step, but no run starts beside it
    bool ended;
    {
        std::lock_guard<std::mutex> lock(RunLock);
        ended = control->Ended;
    }
    if (ended)
        Worker->Join();  // it has only to return
}

bool TCompositionEngine::EarlierWorkerEnded()
{
    if (!Worker)
        return true;
    bool ended;
    {
        std::lock_guard<std::mutex> lock(RunLock);
        ended = !LatestRun || LatestRun->Ended;
        // The stopped worker is still in a step. Starting beside it would let
        // two runs share the environment, so this request is refused; the old
        // run then still sends its done message when it ends.
        if (!ended)
            LatestRun->Replaced = false;
    }
    if (!ended) {
        kvShowMessage(QString::fromLatin1(kStillFinishingText));
        return false;
    }
    Worker->Join();  // it has left its run and is about to return
    Worker.reset();
    return true;
}

void TCompositionEngine::PushEnvironment()
{
    const unsigned depth = SavedDepth++;
    SavedEnvironments[depth]->Assign(*Environment);
    if (SavedEnvironments.size() <= SavedDepth)
        SavedEnvironments.push_back(std::make_unique<TCompEnvironment>(Factory, this));
}

void TCompositionEngine::PopEnvironment()
{
    if (SavedDepth == 0)
        return;
    --SavedDepth;
    Environment->Assign(*SavedEnvironments[SavedDepth]);
}

TAbstrCompEnvironment* TCompositionEngine::GetEnvironment()
{
    return Environment.get();
}

bool TCompositionEngine::IsComposing(TAbstrMusicObject* obj)
{
    std::lock_guard<std::mutex> lock(RunLock);
    return obj == ComposedObject;
}

void TCompositionEngine::Reserved() {}

int TCompositionEngine::NextStep()
{
    StepTime = NextStepTime;
    // A time step of 0 or less would never reach the end of the range.
    int step = Environment->GetTimeStep();
    if (step <= 0)
        step = kDefaultTimeStep;
    NextStepTime = saturatedSum(NextStepTime, step);
    Environment->SetMetricWeight(0);
    return StepTime;
}

void TCompositionEngine::RequestTime(int t)
{
    if (StepTime < t && t < NextStepTime)
        NextStepTime = t;
}

void TCompositionEngine::PlayWhileComposing(TAbstrIOController* controller,
                                            TAbstrMusicObject* object, int start, int end,
                                            const std::shared_ptr<TRunControl>& control)
{
    // The controller drives the play clock and the ports, which belong to the
    // main thread; the worker does not wait for it.
    auto play = [controller, object, start, end, control] {
        if (!control->Stopped)
            controller->PlayWhileComposing(object, start, end);
    };
    if (QCoreApplication::instance())
        QMetaObject::invokeMethod(&MainThread, play, Qt::QueuedConnection);
    else
        play();
}

void TCompositionEngine::ReportError(const QString& error)
{
    const QString text = composeErrorText(error);
    if (QCoreApplication::instance())
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [text] { kvShowMessage(text); }, Qt::QueuedConnection);
    else
        kvShowMessage(text);
}

void TCompositionEngine::RunFinished(const std::shared_ptr<TRunControl>& control)
{
    bool postDone;
    {
        std::lock_guard<std::mutex> lock(RunLock);
        control->Ended = true;
        if (CurrentRun == control) {
            CurrentRun.reset();
            ComposedObject = nullptr;
            Selected.clear();
            Algorithms.clear();
            postDone = true;
        } else {
            // Stopped: the views still wait for the done message. Replaced:
            // the newer run sends it.
            postDone = !control->Replaced;
        }
    }
    if (postDone)
        kvPostMessage(kvMainForm(), WM_COMPOSEDONE, 0, 0);
    // Last: whoever waits for this may free the worker.
    DoneEvent.Set();
}
