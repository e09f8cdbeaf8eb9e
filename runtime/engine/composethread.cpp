/*
 * Runs one composing run on its own thread. Execute composes, then always post-composes and
 * reports to the engine through RunFinished, even when an object threw. Each step clears the
 * constraints, runs a copy of the engine's algorithm list, then the run's objects; the engine's
 * NextStep gives the next time. A real-time run composes one measure ahead and starts playback,
 * then posts a step message and waits for a play tick every 240 ticks; an offline run lowers its
 * priority and reports every 38400 ticks. The selected variant composes its listed objects instead
 * of the root.
 */
#include "composethread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <exception>

#include "abstrmusicobject.h"
#include "compenv.h"
#include "compositionengine.h"
#include "kvwindowmessages.h"

namespace {

constexpr int kPrerollTicks = 960;         // one measure composed ahead of playback
constexpr int kStepReportTicks = 240;      // real time: one step message and one play tick
constexpr int kProgressReportTicks = 38400;
constexpr int kPlayTickWaitMs = 500;
constexpr int kDefaultTimeStep = 60;

// An offline run gives way to the user interface: one level below normal.
void lowerThisThreadsPriority()
{
    // The id from gettid makes getpriority and setpriority act on this thread alone on Linux.
    const id_t thread = id_t(syscall(SYS_gettid));
    // getpriority may rightly return -1, so errno is cleared first and read to tell a failure from
    // that value.
    errno = 0;
    const int niceness = getpriority(PRIO_PROCESS, thread);
    if (errno == 0)
        setpriority(PRIO_PROCESS, thread, niceness + 1);
}

}  // namespace

TComposeThread::TComposeThread(TCompositionEngine* engine, std::shared_ptr<TRunControl> control,
                               TRunSetup setup)
    : Setup(std::move(setup)), Engine(engine), Control(std::move(control))
{
}

TComposeThread::~TComposeThread()
{
    Join();
}

void TComposeThread::Start()
{
    Thread = std::thread([this] { Execute(); });
}

void TComposeThread::Join()
{
    // Joining from the worker's own thread would fail, so that call is skipped; once joined, later
    // calls do nothing.
    if (Thread.joinable() && Thread.get_id() != std::this_thread::get_id())
        Thread.join();
}

void TComposeThread::Execute()
{
    if (!Setup.RealTime)
        lowerThisThreadsPriority();
    Time = Setup.Start;
    EndTime = Setup.End;
    // One measure past the start, never past the end; start 0 and end 500 give 500, end 5000 gives
    // 960.
    PrerollEnd = int(std::min<int64_t>(EndTime, int64_t(Time) + kPrerollTicks));
    ReportedTime = Time;
    PostMessage(WM_COMPOSESTARTED, Time);

    // An object that throws ends the run, never the program: the run still
    // post-composes, reports the error and sends its done message.
    bool failed = false;
    QString error;
    // Only the first failure's text is kept; an empty one is reported as an unknown error by the
    // engine.
    auto noteFailure = [&](const char* what) {
        if (!failed)
            error = QString::fromLocal8Bit(what);
        failed = true;
    };
    try {
        Compose();
    } catch (const std::exception& e) {
        noteFailure(e.what());
    } catch (...) {
        noteFailure("");
    }
    // The last NextStep may have gone past the end; post-composing gets at most the end time.
    Time = std::min(Time, EndTime);
    try {
        PostComposeObjects(Engine->Env(), Time);
    } catch (const std::exception& e) {
        noteFailure(e.what());
    } catch (...) {
        noteFailure("");
    }
    if (failed)
        Engine->ReportError(error);
    // Called last: once it signals the end, the engine may free this worker.
    Engine->RunFinished(Control);
}

void TComposeThread::Compose()
{
    TCompEnvironment& env = Engine->Env();
    if (env.GetTimeStep() == 0)
        env.SetTimeStep(kDefaultTimeStep);
    if (Setup.RealTime) {
        ComposeAhead();
        if (Setup.AudioController)
            Engine->PlayWhileComposing(Setup.AudioController, Setup.Object, Setup.Start, EndTime,
                                       Control);
    }
    // The main loop goes on where the pre-roll stopped; offline at the start.
    Time = Engine->CurrentStepTime();
    ReportedTime = Time;
    do {
        // A do-while, so at least one step is composed even when the start is not before the end.
        ComposeStep(env, Time);
        if (Setup.RealTime) {
            // Example: reported 0, time 240: a step message for 0 is posted, and reporting moves
            // to 240.
            if (int64_t(Time) - ReportedTime >= kStepReportTicks) {
                PostMessage(WM_COMPOSESTEP, ReportedTime);
                ReportedTime += kStepReportTicks;
                // A timeout only means nothing is playing; the run goes on.
                Engine->WaitForPlayTick(kPlayTickWaitMs);
            }
        } else if (int64_t(Time) - ReportedTime >= kProgressReportTicks) {
            PostMessage(WM_COMPOSEPROGRESS, ReportedTime);
            ReportedTime += kProgressReportTicks;
        }
        Time = Engine->NextStep();
    } while (!IsTerminated() && Time < EndTime);
}

void TComposeThread::ComposeAhead()
{
    PostMessage(WM_COMPOSESTARTED, Time);
    TCompEnvironment& env = Engine->Env();
    while (Time < PrerollEnd && !IsTerminated()) {
        ComposeStep(env, Time);
        if (int64_t(Time) - ReportedTime >= kStepReportTicks) {
            PostMessage(WM_COMPOSESTEP, ReportedTime);
            ReportedTime += kStepReportTicks;
        }
        Time = Engine->NextStep();
    }
    PostMessage(WM_COMPOSESTEP, ReportedTime);
}

void TComposeThread::ComposeStep(TCompEnvironment& env, int time)
{
    env.ClearConstraints();  // a constraint lasts one step
    // Copied under the engine's lock, so algorithms added meanwhile do not disturb this loop.
    Engine->AlgorithmsSnapshot(StepAlgorithms);
    for (TAbstrAlgoParameters* algo : StepAlgorithms)
        if (algo)
            algo->Compose(env, time);
    ComposeObjects(env, time);
}

void TComposeThread::ComposeObjects(TCompEnvironment& env, int time)
{
    if (Setup.Object)
        Setup.Object->Compose(env, time);
}

void TComposeThread::PostComposeObjects(TCompEnvironment& env, int time)
{
    if (Setup.Object)
        Setup.Object->PostCompose(env, time);
}

void TComposeThread::PostMessage(int message, long long wParam)
{
    kvPostMessage(kvMainForm(), message, intptr_t(wParam), 0);
}

void TComposeSelectedThread::ComposeObjects(TCompEnvironment& env, int time)
{
    for (TAbstrParameters* parms : Setup.Selected)
        if (parms)
            parms->Compose(env, time);
}

void TComposeSelectedThread::PostComposeObjects(TCompEnvironment& env, int time)
{
    for (TAbstrParameters* parms : Setup.Selected)
        if (parms)
            parms->PostCompose(env, time);
}
