// The composition engine, the one process-wide object of this library: the
// registry of control variables, the environment that every composing call
// receives with its stack of saved copies, and the runs that compose a tree
// or a list of parameter objects step by step on one worker thread.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "abstrcompenv.h"
#include "kvexport.h"
#include "kvsync.h"

class TAbstrFactory;
class TAbstrIOController;
class TCompEnvironment;
class TComposeThread;

// What the main thread and the worker of one run tell each other about how
// the run was ended.
struct TRunControl {
    std::atomic<bool> Stopped{false};  // Stop or a newer run ended it
    // Guarded by the engine's RunLock:
    bool Replaced = false;  // a newer run ended it, so this one posts no done message
    bool Ended = false;     // the worker has left its run
};

class KV_API TCompositionEngine : public TAbstrCompositionEngine {
public:
    explicit TCompositionEngine(TAbstrFactory* factory);
    ~TCompositionEngine();
    TCompositionEngine(const TCompositionEngine&) = delete;
    TCompositionEngine& operator=(const TCompositionEngine&) = delete;

    int RegisterVariable(const QString& name) override;
    int GetVariableCount() override;
    const QString* GetVariableName(int index) override;
    int FindVariable(const QString& name) override;
    void AddAlgorithm(TAbstrAlgoParameters* algo) override;
    void ComposeAll(TAbstrMusicObject* root, int start, int end, bool realTime) override;
    void ComposeSelected(std::vector<TAbstrParameters*>& objects, int start, int end,
                         bool realTime) override;
    void PushEnvironment() override;
    void PopEnvironment() override;
    TAbstrCompEnvironment* GetEnvironment() override;
    void Stop() override;
    bool IsComposing(TAbstrMusicObject* obj) override;
    void Reserved() override;

    // The step clock, driven by the worker: moves to the next step and
    // returns its time; a request brings the next step forward only.
    int NextStep();
    void RequestTime(int t);

private:
    friend class TComposeThread;

    enum TRunKind { rkAll, rkSelected };

    // Ends the current run and waits for its worker (up to 5000 ms). A run
    // ended because a newer one replaces it posts no done message.
    void StopRun(bool replacing);
    // True when no earlier worker is still running; frees an ended one.
    bool EarlierWorkerEnded();
    void StartRun(TRunKind kind, TAbstrMusicObject* object, std::vector<TAbstrParameters*> selected,
                  int start, int end, bool realTime);
    void FailRun(const QString& error);

    // Worker side.
    std::vector<TAbstrAlgoParameters*> AlgorithmsSnapshot();
    // The same copy into a list the caller keeps, so that a step allocates
    // nothing once the list has its size.
    void AlgorithmsSnapshot(std::vector<TAbstrAlgoParameters*>& into);
    TCompEnvironment& Env() { return *Environment; }
    int CurrentStepTime() const { return StepTime; }
    bool WaitForPlayTick(int timeoutMs) { return SyncEvent.Wait(timeoutMs); }
    void PlayWhileComposing(TAbstrIOController* controller, TAbstrMusicObject* object, int start,
                            int end, const std::shared_ptr<TRunControl>& control);
    void ReportError(const QString& error);
    void RunFinished(const std::shared_ptr<TRunControl>& control);

    TAbstrFactory* Factory;

    // Names keep their addresses for the life of the engine.
    std::mutex VariablesLock;
    std::deque<QString> VariableNames;

    KVNamedEvent SyncEvent;
    KVNamedEvent DoneEvent;

    // What both the main thread and a worker touch: the run's identity and
    // its bookkeeping.
    std::mutex RunLock;
    std::shared_ptr<TRunControl> CurrentRun;  // null when idle
    TAbstrMusicObject* ComposedObject = nullptr;
    std::vector<TAbstrAlgoParameters*> Algorithms;
    std::vector<TAbstrParameters*> Selected;

    // Main thread only.
    std::unique_ptr<TComposeThread> Worker;   // the latest worker, running or ended
    std::shared_ptr<TRunControl> LatestRun;
    QObject MainThread;                       // receives calls queued for the main thread

    // Set up by the main thread before a worker starts, then the worker's.
    int StepTime = 0;
    int NextStepTime = 0;
    int StartTime = 0;
    int EndTime = 0;
    unsigned SavedDepth = 0;
    bool RealTime = false;
    std::vector<std::unique_ptr<TCompEnvironment>> SavedEnvironments;
    std::unique_ptr<TCompEnvironment> Environment;
};
