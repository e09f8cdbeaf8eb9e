// The workers of a composing run: a full run composes a music tree, a
// selected run a list of parameter objects, step by step from the start of
// the range to its end, offline as fast as they can, in real time one
// measure ahead of playback, paced by the play clock.
#pragma once

#include <QString>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

class TAbstrAlgoParameters;
class TAbstrIOController;
class TAbstrMusicObject;
class TAbstrParameters;
class TCompEnvironment;
class TCompositionEngine;
struct TRunControl;

// What the engine hands a worker when it sets a run up.
struct TRunSetup {
    TAbstrMusicObject* Object = nullptr;       // the tree's root, or the owner of the last listed object
    std::vector<TAbstrParameters*> Selected;   // a selected run's objects
    int Start = 0;
    int End = 0;
    bool RealTime = false;
    TAbstrIOController* AudioController = nullptr;
};

class TComposeThread {
public:
    TComposeThread(TCompositionEngine* engine, std::shared_ptr<TRunControl> control,
                   TRunSetup setup);
    // The engine frees a worker only after it has left its run.
    virtual ~TComposeThread();
    TComposeThread(const TComposeThread&) = delete;
    TComposeThread& operator=(const TComposeThread&) = delete;

    void Start();
    // Asks the run to end after the step in progress.
    void Terminate() { Terminated = true; }
    // Waits until the thread has ended.
    void Join();

protected:
    bool IsTerminated() const { return Terminated; }
    void Execute();
    // One step at the time: the engine's algorithms, then what this kind of
    // run composes.
    virtual void ComposeStep(TCompEnvironment& env, int time);
    virtual void ComposeObjects(TCompEnvironment& env, int time);
    virtual void PostComposeObjects(TCompEnvironment& env, int time);

    TRunSetup Setup;

private:
    void Compose();
    void ComposeAhead();
    void PostMessage(int message, long long wParam);

    TCompositionEngine* Engine;
    std::shared_ptr<TRunControl> Control;
    int Time = 0;
    int PrerollEnd = 0;
    int EndTime = 0;
    int ReportedTime = 0;
    // The algorithm objects of the step being composed, copied at its start.
    std::vector<TAbstrAlgoParameters*> StepAlgorithms;
    std::atomic<bool> Terminated{false};
    std::thread Thread;
};

class TComposeSelectedThread : public TComposeThread {
public:
    using TComposeThread::TComposeThread;

protected:
    void ComposeObjects(TCompEnvironment& env, int time) override;
    void PostComposeObjects(TCompEnvironment& env, int time) override;
};
