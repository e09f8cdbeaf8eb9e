// The engine's variable registry, its runs (messages, steps, stopping,
// overlapping requests, failures) and its saved environments.
#include <gtest/gtest.h>

#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "compenv.h"
#include "compositionengine.h"
#include "enginefakes.h"
#include "kvmessages.h"
#include "kvsync.h"

namespace {

using Msg = MessageRecorder::Message;

class EngineTest : public ::testing::Test {
protected:
    // Posted messages go to Window, and reports and beeps go to Sink. Each test gets a new engine.
    void SetUp() override
    {
        testApp();
        kvSetMainForm(&Window);
        kvSetMessageSink(&Sink);
        Engine = std::make_unique<TCompositionEngine>(&Factory);
    }
    void TearDown() override
    {
        // The engine is destroyed first. Pending events are then processed while the sinks still
        // exist, and only after that are the sinks unset.
        Engine.reset();
        QCoreApplication::processEvents();
        kvSetMessageSink(nullptr);
        kvSetMainForm(nullptr);
    }
    // Pumps events until Window holds count done messages. Returns false when processEventsUntil
    // gives up first.
    bool WaitForDone(int count = 1)
    {
        return processEventsUntil([&] { return Window.Count(WM_COMPOSEDONE) >= count; });
    }

    TestFactory Factory;
    MessageRecorder Window;
    KVRecordingSink Sink;
    std::unique_ptr<TCompositionEngine> Engine;
};

TEST_F(EngineTest, RegistersItselfAsTheCompositionEngineService)
{
    // Constructing the engine registers it with its factory.
    EXPECT_EQ(Factory.GetCompositionEngine(), static_cast<TAbstrCompositionEngine*>(Engine.get()));
}

TEST_F(EngineTest, BuiltInVariablesInOrderAndNamesMatchedWithoutCase)
{
    const char* builtIn[] = {"Pitch",    "Voice Count",  "Chordal Intervals", "Volume",
                             "Duration", "Articulation", "Probability"};
    ASSERT_EQ(Engine->GetVariableCount(), 7);
    for (int i = 0; i < 7; ++i) {
        ASSERT_NE(Engine->GetVariableName(i), nullptr);
        EXPECT_EQ(*Engine->GetVariableName(i), QString(builtIn[i]));
    }
    EXPECT_EQ(Engine->GetVariableName(-1), nullptr);
    EXPECT_EQ(Engine->GetVariableName(7), nullptr);
    EXPECT_EQ(Engine->FindVariable("pitch"), 0);
    EXPECT_EQ(Engine->FindVariable("chordal INTERVALS"), 2);
    EXPECT_EQ(Engine->FindVariable("Accent"), -1);

    const QString* volume = Engine->GetVariableName(3);
    // Registering an existing name in another case returns its index and adds nothing.
    EXPECT_EQ(Engine->RegisterVariable("VOLUME"), 3);
    EXPECT_EQ(Engine->GetVariableCount(), 7);
    EXPECT_EQ(*Engine->GetVariableName(3), QString("Volume"));  // the registered form stays

    // A new name is added at the end, and registering it again in another case finds it.
    EXPECT_EQ(Engine->RegisterVariable("Accent"), 7);
    EXPECT_EQ(Engine->RegisterVariable("accent"), 7);
    EXPECT_EQ(Engine->GetVariableCount(), 8);
    // Adding a name keeps the pointer to an earlier name valid.
    EXPECT_EQ(Engine->GetVariableName(3), volume);  // earlier names keep their place
}

TEST_F(EngineTest, OfflineRunPostsStartProgressAndDone)
{
    TestMusicObject root;
    const int start = 1000, end = start + 100000;
    // The worker may finish before this thread runs again, so whether it is
    // still composing right after the call is not asked here.
    Engine->ComposeAll(&root, start, end, false);
    ASSERT_TRUE(WaitForDone());

    // An offline run over 100000 ticks posts started with the start time, progress at the start
    // and at start + 38400, and then done with 0. Pre-compose gets the start time and post-compose
    // gets the end time.
    const std::vector<Msg> expected = {{WM_COMPOSESTARTED, start},
                                       {WM_COMPOSEPROGRESS, start},
                                       {WM_COMPOSEPROGRESS, start + 38400},
                                       {WM_COMPOSEDONE, 0}};
    EXPECT_EQ(Window.Messages, expected);
    EXPECT_EQ(root.Log.PreComposes(), std::vector<int>{start});
    EXPECT_EQ(root.Log.PostComposes(), std::vector<int>{end});
    EXPECT_FALSE(Engine->IsComposing(&root));  // a run that ends by itself is forgotten
}

// Steps of a run, with what an object does at some of them.
TEST_F(EngineTest, StepTimesFollowTheTimeStepAndEarlierRequests)
{
    using Action = std::function<void(TAbstrCompEnvironment&, int)>;
    // Returns an action that requests the given times only at step at.
    auto request = [](int at, std::vector<int> times) -> Action {
        return [at, times](TAbstrCompEnvironment& env, int t) {
            if (t == at)
                for (int time : times)
                    env.RequestTime(time);
        };
    };
    auto timeStep = [](int at, int step) -> Action {
        return [at, step](TAbstrCompEnvironment& env, int t) {
            if (t == at)
                env.SetTimeStep(step);
        };
    };
    struct Case {
        const char* name;
        int start, end;
        Action action;
        std::vector<int> steps;
        int postTime;
    };
    // The second step always comes 960 after the start. After that each step adds the time step,
    // 60 by default, so 0 to 1200 gives 0, 960, 1020, 1080, 1140, with post-compose at 1200. A
    // requested time strictly between the current step and the next one becomes the next step, the
    // earliest request winning. Other requested times are ignored. A time step of 0 steps like the
    // default, and a range under 960 has one step.
    const Case cases[] = {
        {"short range", 0, 100, nullptr, {0}, 100},
        {"empty range", 500, 500, nullptr, {500}, 500},
        {"default steps", 0, 1200, nullptr, {0, 960, 1020, 1080, 1140}, 1200},
        {"request inside a step", 0, 1200, request(960, {1000}), {0, 960, 1000, 1060, 1120, 1180}, 1200},
        {"request in the first span", 0, 300, request(0, {100}), {0, 100, 160, 220, 280}, 300},
        {"earliest request wins", 0, 1100, request(960, {1010, 990}), {0, 960, 990, 1050}, 1100},
        {"request at or before the step", 0, 1100, request(960, {960, 900}), {0, 960, 1020, 1080}, 1100},
        {"request at or after the next step", 0, 1100, request(960, {1020, 5000}), {0, 960, 1020, 1080}, 1100},
        {"longer time step", 0, 1200, timeStep(0, 100), {0, 960, 1060, 1160}, 1200},
        {"time step of 0 still advances", 0, 1100, timeStep(0, 0), {0, 960, 1020, 1080}, 1100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMusicObject root;
        std::vector<float> weights;
        root.OnCompose = [&](TAbstrCompEnvironment& env, int t) {
            weights.push_back(env.GetMetricWeight());
            // Setting 0.75 at every step shows that the weight does not carry over to the next
            // step.
            env.SetMetricWeight(0.75f);
            if (c.action)
                c.action(env, t);
        };
        Window.Messages.clear();
        Engine->ComposeAll(&root, c.start, c.end, false);
        ASSERT_TRUE(WaitForDone());
        EXPECT_EQ(root.Log.Steps(), c.steps);
        EXPECT_EQ(root.Log.PostComposes(), std::vector<int>{c.postTime});
        EXPECT_EQ(weights, std::vector<float>(c.steps.size(), 0.0f));  // every step starts at weight 0
    }
}

TEST_F(EngineTest, ConstraintsLastOneStepAndControllersLastTheRun)
{
    TestParameters constraint, controller;
    std::vector<int> chainCalls;
    constraint.OnApplyConstraints = [&](TAbstrCompEnvironment&, TVariableProperties&) {
        // Counts calls to the constraint in the current step's slot.
        chainCalls.back()++;
        return 99;
    };
    controller.OnMap = [](TAbstrCompEnvironment&, TVariableProperties&) { return 7; };
    TestMusicObject root;
    std::vector<int> values;
    root.OnCompose = [&](TAbstrCompEnvironment& env, int t) {
        if (t == 0)
            env.SetController(3, &controller);
        chainCalls.push_back(0);
        // The constraint is added again at every step. A count of 1 at each step shows that the
        // previous step's constraint is gone, while the controller, set only at time 0, still
        // answers 7 at every step.
        env.AddConstraint(3, &constraint);
        TVariableProperties v;
        v.VariableIndex = 3;
        v.SetStart = 1;
        values.push_back(env.MapVariable(v));
    };
    Engine->ComposeAll(&root, 0, 1100, false);
    ASSERT_TRUE(WaitForDone());
    EXPECT_EQ(chainCalls, (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(values, (std::vector<int>{7, 7, 7, 7}));

    // The next run starts without the controller.
    values.clear();
    root.OnCompose = [&](TAbstrCompEnvironment& env, int) {
        TVariableProperties v;
        v.VariableIndex = 3;
        v.SetStart = 1;
        values.push_back(env.MapVariable(v));
    };
    // This run covers 0 to 100, so it has the single step at 0. With no controller left, the start
    // value 1 comes back.
    Engine->ComposeAll(&root, 0, 100, false);
    ASSERT_TRUE(WaitForDone(2));
    EXPECT_EQ(values, std::vector<int>{1});
}

TEST_F(EngineTest, RealTimeRunComposesAheadAndAsksForPlayback)
{
    TestIOController audio;
    // Registering an audio controller as a service lets a real-time run ask it to play.
    Factory.RegisterService("AudioController", static_cast<TAbstrIOController*>(&audio));
    TestMusicObject root;
    Engine->ComposeAll(&root, 0, 500, true);
    ASSERT_TRUE(WaitForDone());
    processEventsUntil([&] { return !audio.PlayCalls.empty(); });

    // A real-time run over 0 to 500 posts started twice and a step message, and composes steps 0
    // and 960 before done. It asks for playback of the whole range once, from the main thread.
    const std::vector<Msg> expected = {{WM_COMPOSESTARTED, 0},
                                       {WM_COMPOSESTARTED, 0},
                                       {WM_COMPOSESTEP, 0},
                                       {WM_COMPOSEDONE, 0}};
    EXPECT_EQ(Window.Messages, expected);
    EXPECT_EQ(root.Log.Steps(), (std::vector<int>{0, 960}));
    EXPECT_EQ(root.Log.PostComposes(), std::vector<int>{500});
    ASSERT_EQ(audio.PlayCalls.size(), 1u);
    EXPECT_EQ(audio.PlayCalls[0].Object, &root);
    EXPECT_EQ(audio.PlayCalls[0].Start, 0);
    EXPECT_EQ(audio.PlayCalls[0].End, 500);
    EXPECT_TRUE(audio.PlayCalls[0].OnMainThread);
}

TEST_F(EngineTest, StopEndsARealTimeRunPacedByThePlayClock)
{
    // The play clock of the device layer, set from the main thread.
    KVNamedEvent sync = KVNamedEvent::Open("KVComposeSync");
    QTimer playClock;
    QObject::connect(&playClock, &QTimer::timeout, [&] { sync.Set(); });
    playClock.start(1);

    TestMusicObject root;
    const int end = 100000000;
    Engine->ComposeAll(&root, 0, end, true);
    // Waiting for eight step messages ensures the run is well under way before Stop is called.
    ASSERT_TRUE(processEventsUntil([&] { return Window.Count(WM_COMPOSESTEP) >= 8; }));
    Engine->Stop();
    playClock.stop();

    // Stop waited for the worker: it has post-composed once, within the range.
    const std::vector<int> posts = root.Log.PostComposes();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_LT(posts[0], end);
    // Post-compose comes at the last step plus the default time step of 60.
    EXPECT_EQ(posts[0], root.Log.Steps().back() + 60);
    // A stopped run still ends with the done message, and stays recorded.
    ASSERT_TRUE(WaitForDone());
    EXPECT_EQ(Window.Count(WM_COMPOSEDONE), 1);
    EXPECT_EQ(Window.Messages.back().Type, WM_COMPOSEDONE);
    EXPECT_EQ(Window.Count(WM_COMPOSESTARTED), 2);
    EXPECT_TRUE(Engine->IsComposing(&root));
}

TEST_F(EngineTest, StopWithoutARunDoesNothing)
{
    Engine->Stop();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Window.Messages.empty());
}

TEST_F(EngineTest, RunsStartedBackToBackNeverOverlap)
{
    std::atomic<int> active{0}, mostActive{0};
    // Counts calls that overlap across all runs. The compare-exchange loop raises mostActive to
    // now unless another thread has already raised it further, and the yield gives another worker
    // a chance to overlap.
    auto track = [&](TAbstrCompEnvironment&, int) {
        const int now = ++active;
        int seen = mostActive;
        while (now > seen && !mostActive.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::yield();
        --active;
    };
    constexpr int kRuns = 6;
    TestMusicObject roots[kRuns];
    for (TestMusicObject& root : roots) {
        root.OnCompose = track;
        root.OnPostCompose = track;
    }
    for (int i = 0; i < kRuns; ++i)
        Engine->ComposeAll(&roots[i], 0, i + 1 < kRuns ? 50000000 : 5000, false);
    ASSERT_TRUE(WaitForDone());
    QCoreApplication::processEvents();

    EXPECT_EQ(mostActive.load(), 1);
    EXPECT_EQ(Window.Count(WM_COMPOSEDONE), 1);  // only the last run reports its end
    EXPECT_EQ(Window.Count(WM_COMPOSESTARTED), kRuns);
    for (TestMusicObject& root : roots)
        EXPECT_EQ(root.Log.PostComposes().size(), 1u);  // every stopped run still finished
    // No run was refused, so nothing was reported to the sink.
    EXPECT_TRUE(Sink.Messages.isEmpty());
}

TEST_F(EngineTest, AWorkerThatOutlastsStopIsNeverJoinedByANewRun)
{
    // The step at 960 hangs until the test lets it go, well past Stop's wait.
    std::mutex gateLock;
    std::condition_variable gateOpened;
    bool open = false;
    std::atomic<int> active{0}, mostActive{0};
    TestMusicObject stuck, next;
    // Records the highest number of concurrent calls. At step 960 it blocks on the gate until the
    // test opens it.
    stuck.OnCompose = [&](TAbstrCompEnvironment&, int t) {
        mostActive = std::max(mostActive.load(), ++active);
        if (t == 960) {
            std::unique_lock<std::mutex> lock(gateLock);
            gateOpened.wait(lock, [&] { return open; });
        }
        --active;
    };
    next.OnCompose = [&](TAbstrCompEnvironment&, int) {
        mostActive = std::max(mostActive.load(), ++active);
        --active;
    };
    Engine->ComposeAll(&stuck, 0, 50000000, false);
    // Two logged steps mean the worker has reached the step at 960 and is blocked there.
    ASSERT_TRUE(processEventsUntil([&] { return stuck.Log.Steps().size() >= 2; }));
    Engine->Stop();  // gives up after its wait
    EXPECT_TRUE(stuck.Log.PostComposes().empty());

    // The old worker is still running, so the new run is refused and nothing of it is composed.
    Engine->ComposeAll(&next, 0, 100, false);
    ASSERT_EQ(Sink.Messages.size(), 1);  // refused, with a word why
    EXPECT_TRUE(next.Log.PreComposes().empty());
    EXPECT_TRUE(next.Log.Steps().empty());

    {
        std::lock_guard<std::mutex> lock(gateLock);
        open = true;
    }
    gateOpened.notify_all();
    ASSERT_TRUE(WaitForDone());  // the stopped run still ends with its done message
    EXPECT_EQ(stuck.Log.PostComposes().size(), 1u);

    // Once the stuck worker has ended, a new run starts and composes its single step at 0.
    Engine->ComposeAll(&next, 0, 100, false);
    ASSERT_TRUE(WaitForDone(2));
    EXPECT_EQ(next.Log.Steps(), std::vector<int>{0});
    EXPECT_EQ(mostActive.load(), 1);
}

TEST_F(EngineTest, AnObjectThatThrowsEndsItsRunCleanly)
{
    struct Case {
        const char* name;
        bool inPreCompose, inCompose, inPostCompose;
        size_t postComposes;
    };
    // A throw in compose, from step 1020 on, or in post-compose still leaves one post-compose in
    // the log, while a throw in pre-compose leaves none. Every case posts one done message and
    // reports the exception text to the sink once.
    const Case cases[] = {
        {"compose", false, true, false, 1},
        {"post-compose", false, false, true, 1},
        {"pre-compose", true, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window.Messages.clear();
        Sink.Messages.clear();
        TestMusicObject root;
        if (c.inPreCompose)
            root.OnPreCompose = [](TAbstrCompEnvironment&, int, int) { throw std::runtime_error("broken object"); };
        root.OnCompose = [&](TAbstrCompEnvironment&, int t) {
            // The first throw happens at 1020, the third step, so the step log ends there.
            if (c.inCompose && t >= 1020)
                throw std::runtime_error("broken object");
        };
        if (c.inPostCompose)
            root.OnPostCompose = [](TAbstrCompEnvironment&, int) { throw std::logic_error("broken object"); };
        Engine->ComposeAll(&root, 0, 100000, false);
        ASSERT_TRUE(WaitForDone());
        ASSERT_TRUE(processEventsUntil([&] { return !Sink.Messages.isEmpty(); }));
        EXPECT_EQ(Window.Count(WM_COMPOSEDONE), 1);
        ASSERT_EQ(Sink.Messages.size(), 1);
        EXPECT_TRUE(Sink.Messages[0].contains("broken object")) << qPrintable(Sink.Messages[0]);
        EXPECT_EQ(root.Log.PostComposes().size(), c.postComposes);
        if (c.inCompose) {
            EXPECT_EQ(root.Log.Steps().back(), 1020);
        }
        EXPECT_FALSE(Engine->IsComposing(&root));
    }

    // The engine composes again afterwards.
    TestMusicObject healthy;
    Window.Messages.clear();
    Engine->ComposeAll(&healthy, 0, 100, false);
    ASSERT_TRUE(WaitForDone());
    EXPECT_EQ(healthy.Log.Steps(), std::vector<int>{0});
}

TEST_F(EngineTest, ComposeSelectedWithAnEmptyListBeepsAndComposesNothing)
{
    std::vector<TAbstrParameters*> none;
    // An empty list beeps and posts no message.
    Engine->ComposeSelected(none, 0, 1000, false);
    QCoreApplication::processEvents();
    EXPECT_EQ(Sink.Beeps, 1);
    EXPECT_TRUE(Window.Messages.empty());

    // With a run going on: the run is stopped, nothing new starts.
    TestMusicObject root;
    Engine->ComposeAll(&root, 0, 50000000, false);
    // An empty list during a run beeps and stops that run. The stopped run still posts one done
    // message and stays recorded as composing its root.
    Engine->ComposeSelected(none, 0, 1000, false);
    EXPECT_EQ(Sink.Beeps, 2);
    ASSERT_TRUE(WaitForDone());
    QCoreApplication::processEvents();
    EXPECT_EQ(Window.Count(WM_COMPOSESTARTED), 1);
    EXPECT_EQ(Window.Count(WM_COMPOSEDONE), 1);
    EXPECT_TRUE(Engine->IsComposing(&root));
}

TEST_F(EngineTest, ComposeSelectedComposesTheEnginesAlgorithmsThenTheListedObjects)
{
    TestMusicObject owner;
    TestParameters algo, first, second;
    // second has an owner object, which is not reported as composing once the run is over.
    second.Owner = &owner;
    std::vector<std::string> order;
    algo.OnCompose = [&](TAbstrCompEnvironment&, int t) { order.push_back("algo@" + std::to_string(t)); };
    first.OnCompose = [&](TAbstrCompEnvironment&, int t) { order.push_back("first@" + std::to_string(t)); };
    second.OnCompose = [&](TAbstrCompEnvironment&, int t) { order.push_back("second@" + std::to_string(t)); };
    Engine->AddAlgorithm(&algo);
    std::vector<TAbstrParameters*> list = {&first, &second};
    Engine->ComposeSelected(list, 0, 1000, false);
    ASSERT_TRUE(WaitForDone());

    // At each step the engine's algorithms compose before the listed objects, and the listed
    // objects go in list order.
    EXPECT_EQ(order, (std::vector<std::string>{"algo@0", "first@0", "second@0", "algo@960",
                                               "first@960", "second@960"}));
    EXPECT_EQ(algo.Log.PreComposes(), std::vector<int>{0});
    EXPECT_EQ(first.Log.PreComposes(), std::vector<int>{0});
    EXPECT_TRUE(algo.Log.PostComposes().empty());  // the engine's algorithms get no post-compose
    EXPECT_EQ(first.Log.PostComposes(), std::vector<int>{1000});
    EXPECT_EQ(second.Log.PostComposes(), std::vector<int>{1000});
    EXPECT_FALSE(Engine->IsComposing(&owner));

    // The algorithm list was emptied when the run ended.
    order.clear();
    // Only the listed objects compose now, and this range has the single step at 0.
    Engine->ComposeSelected(list, 0, 100, false);
    ASSERT_TRUE(WaitForDone(2));
    EXPECT_EQ(order, (std::vector<std::string>{"first@0", "second@0"}));
}

TEST_F(EngineTest, PushAndPopRestoreEachLevel)
{
    auto* env = static_cast<TCompEnvironment*>(Engine->GetEnvironment());
    env->Reset();
    constexpr int kLevels = 9;  // one more than the saved environments made at construction
    TestParameters controllers[kLevels + 1];

    // PopEnvironment with nothing pushed leaves the time step at its default of 60.
    Engine->PopEnvironment();  // nothing saved: nothing changes
    EXPECT_EQ(env->GetTimeStep(), 60);

    for (int level = 1; level <= kLevels; ++level) {
        // Each push saves the current state before this level's time step and controller 0 are
        // set. Popping level n therefore gives back what level n - 1 set, and popping level 1
        // gives back the reset values.
        Engine->PushEnvironment();
        env->SetTimeStep(level * 10);
        env->SetController(0, &controllers[level]);
    }
    env->SetTempo(120);
    for (int level = kLevels; level >= 1; --level) {
        SCOPED_TRACE(level);
        env->PopEnvironment();  // the environment's own push and pop are the engine's
        EXPECT_EQ(env->GetTimeStep(), level == 1 ? 60 : (level - 1) * 10);
        EXPECT_EQ(env->GetController(0), level == 1 ? nullptr : &controllers[level - 1]);
    }
    EXPECT_EQ(env->GetTempo(), 120);  // the tempo is not part of a saved environment
    // One more pop than pushes changes nothing.
    Engine->PopEnvironment();
    EXPECT_EQ(env->GetTimeStep(), 60);
}

}  // namespace

// The library's exported getter, declared here so the test can call it directly.
extern "C" TAbstrCompositionEngine* KV_GetCompositionEngine(TAbstrFactory* factory);

namespace {

TEST(EngineGetter, BuildsOneEngineWithTheFirstFactory)
{
    testApp();
    static TestFactory first, later;  // the engine outlives the test
    static bool built = false;        // only the process's first call may build it
    if (!built) {
        // On the process's first call, a null factory builds nothing and returns null.
        EXPECT_EQ(KV_GetCompositionEngine(nullptr), nullptr);
    }
    built = true;
    // The first non-null factory builds the engine and is registered with it. Later calls with
    // another factory or none return the same engine and do not register it with that factory.
    TAbstrCompositionEngine* engine = KV_GetCompositionEngine(&first);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(first.GetCompositionEngine(), engine);
    EXPECT_EQ(KV_GetCompositionEngine(&later), engine);
    EXPECT_EQ(KV_GetCompositionEngine(nullptr), engine);
    EXPECT_EQ(later.GetCompositionEngine(), nullptr);
}

}  // namespace
