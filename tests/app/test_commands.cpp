// The compose and transport commands: their enabled states follow the
// controller's state bits; Compose, Stop, Play, Pause, Rewind and Loop reach
// the view, the engine and the controller as the commands say; the
// composition-mode, harmonic-material, seed, mute and solo commands act on
// the selected subtree or the whole composition; the settings.
#include <QActionGroup>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QMenu>
#include <QDropEvent>
#include <QFile>
#include <QStandardPaths>
#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>

#include "abstreditor.h"
#include "fakemusicobject.h"
#include "kvmessages.h"
#include "kvparameters.h"
#include "mainformprobe.h"
#include "objects/objectfakes.h"

namespace {

// A parameter object that records what "PitchMap" it was given.
class PitchMapParameters : public TKVParameters {
public:
    // `flags` is passed on unchanged. The mode test gives one object obfNoIgnoreMode so that it
    // keeps its mode when the others are switched off.
    explicit PitchMapParameters(int flags = 0) : TKVParameters(nullptr, 1, flags) {}
    // Mutable because the const setter below records into it. -1 means the value was never set,
    // which the material test checks for objects outside the selection.
    mutable int PitchMap = -1;
    // Only "PitchMap" is caught: it is stored and answers 0. Every other name goes to the base
    // class, so the composition mode still works through it.
    int SetAttributeValue(const QString& name, const QVariant& value) const override
    {
        if (name == QLatin1String("PitchMap")) {
            PitchMap = value.toInt();
            return 0;
        }
        return TKVParameters::SetAttributeValue(name, value);
    }
};

// A frame made without a loader, with fakes in place of the libraries' objects and one FakeView
// whose root is `Root`.
class Commands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before the form exists, so any message raised while it is built is recorded
        // instead of shown.
        kvSetMessageSink(&Sink);
        Form = std::make_unique<TKorvaneMainForm>(nullptr, QString());
        Probe().Use(&Factory, &Engine, &Controller, &DB);
        Form->show();
        // Raw pointer: once AddView puts the view in a child window, the client area frees it.
        View = new FakeView;
        View->Root = &Root;
        Probe().AddView(View);
        // Lets the show and the activation settle before any command looks for the active view.
        QCoreApplication::processEvents();
        // The transport commands are on only as far as the controller says.
        Controller.State = ioPlay | ioRecord | ioPause | ioStop | ioComposeRealTime | ioRewind;
        // The frame rereads the controller's bits here. The call logs are then emptied so each
        // test sees only its own calls.
        kvSendMessage(Form.get(), WM_UPDATEFRAME);
        View->Calls.clear();
        Controller.Calls.clear();
    }
    void TearDown() override
    {
        Form.reset();
        // Reset only after the form is gone, so messages raised while it is destroyed still reach
        // the recording sink.
        kvSetMessageSink(nullptr);
    }
    TKorvaneMainFormProbe Probe() { return TKorvaneMainFormProbe{*Form}; }
    QToolButton* Button(const char* name) { return Probe().Button(name); }
    QAction* Item(const char* name) { return Probe().Item(name); }

    KVRecordingSink Sink;
    FakeFactory Factory;
    FakeEngine Engine;
    FakeIOController Controller;
    FakeDBConnect DB;
    AttributeObject Root;
    // Declared after the fakes it points to. Members are destroyed in reverse order, so the form
    // goes first; TearDown resets it earlier still.
    std::unique_ptr<TKorvaneMainForm> Form;
    FakeView* View = nullptr;
};

}  // namespace

TEST_F(Commands, TransportFollowsTheControllersStateBits)
{
    struct Case {
        const char* name;
        int state;
    } cases[] = {
        {"nothing", 0},
        {"play", ioPlay},
        {"record", ioRecord},
        {"pause and stop", ioPause | ioStop},
        {"real-time compose", ioComposeRealTime},
        {"rewind", ioRewind},
        {"everything", ioPlay | ioRecord | ioPause | ioStop | ioComposeRealTime | ioRewind},
    };
    struct Control {
        const char* button;
        const char* item;
        int bit;
    } controls[] = {
        {"RecordBtn", "RecordMenu", ioRecord},
        {"PlayBtn", "PlayMenu", ioPlay},
        {"PauseBtn", "PauseMenu", ioPause},
        {"StopBtn", "StopMenu", ioStop},
    };
    // Each case is run twice: after a device change and after a plain frame update. They differ
    // only in how Rewind is treated.
    for (const bool deviceChange : {false, true}) {
        for (const Case& c : cases) {
            const std::string name = std::string(c.name) + (deviceChange ? " (device change)" : " (frame)");
            // Rewind keeps its state on a change of the active window.
            Button("RewindBtn")->setEnabled(true);
            Item("RewindMenu")->setEnabled(true);
            Item("RealTime")->setEnabled(true);
            Item("RealTime")->setChecked(true);
            Controller.State = c.state;
            kvSendMessage(Form.get(), deviceChange ? WM_DEVICECHANGE : WM_UPDATEFRAME);
            for (const Control& control : controls) {
                // Each button and its menu item follow exactly one bit. For example, "pause and
                // stop" turns Pause and Stop on and Record and Play off.
                EXPECT_EQ(Button(control.button)->isEnabled(), bool(c.state & control.bit)) << name << control.button;
                EXPECT_EQ(Item(control.item)->isEnabled(), bool(c.state & control.bit)) << name << control.item;
            }
            // For example, "nothing" after a device change gives false; after a frame update
            // Rewind stays true as forced above.
            const bool rewind = deviceChange ? bool(c.state & ioRewind) : true;
            EXPECT_EQ(Button("RewindBtn")->isEnabled(), rewind) << name;
            EXPECT_EQ(Item("RewindMenu")->isEnabled(), rewind) << name;
            const bool realTime = c.state & ioComposeRealTime;
            EXPECT_EQ(Item("RealTime")->isEnabled(), realTime) << name;
            EXPECT_EQ(Item("RealTime")->isChecked(), realTime) << name;
        }
    }
}

TEST_F(Commands, TheFrameSelectsTheViewsDeviceAndEnablesComposeAndSave)
{
    // Any distinctive id serves. The frame must hand the view's id to SelectDevice unchanged.
    View->DeviceID = 0x4944494D;
    // The root reports no change and the view has no file name, so Save must be off.
    Root.Attributes["Changed"] = false;
    Controller.State = ioPlay;
    kvSendMessage(Form.get(), WM_UPDATEFRAME);
    EXPECT_TRUE(Controller.Calls.contains(QStringLiteral("SelectDevice %1").arg(0x4944494D)));
    EXPECT_TRUE(Item("Compose")->isEnabled());
    EXPECT_TRUE(Button("btnCompose")->isEnabled());
    EXPECT_FALSE(Item("FileSaveItem")->isEnabled());
    for (const char* item : {"FileCloseItem", "CloseProject", "FileSaveAsItem", "WindowCascadeItem"})
        EXPECT_TRUE(Item(item)->isEnabled()) << item;

    // Saved once, or changed: Save is on.
    Root.Attributes["Changed"] = true;
    kvSendMessage(Form.get(), WM_UPDATEFRAME);
    EXPECT_TRUE(Item("FileSaveItem")->isEnabled());
    Root.Attributes["Changed"] = false;
    View->FileName = QStringLiteral("/x/song.kvp");
    kvSendMessage(Form.get(), WM_UPDATEFRAME);
    EXPECT_TRUE(Item("FileSaveItem")->isEnabled());

    // No child window: compose and the window commands are off.
    Form->ClientArea()->closeAllSubWindows();
    // Flushes deferred deletions so the closed child windows are really gone before the frame
    // looks for one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    kvSendMessage(Form.get(), WM_UPDATEFRAME);
    EXPECT_FALSE(Item("Compose")->isEnabled());
    for (const char* item : {"FileCloseItem", "CloseProject", "FileSaveAsItem", "WindowCascadeItem",
                             "WindowMinimizeItem"})
        EXPECT_FALSE(Item(item)->isEnabled()) << item;
}

// The factory's message after a file was read: the frame takes the view's
// file as the current project and turns Save on, as on a change of window.
TEST_F(Commands, AnOpenedProjectBecomesTheCurrentFile)
{
    // The recent-files list exists even on a form made without a loader.
    ASSERT_NE(Probe().History(), nullptr);
    Root.Attributes["Changed"] = false;
    View->FileName = QStringLiteral("/x/song.kvp");
    // Save is checked off first, so turning on can only come from the message.
    ASSERT_FALSE(Item("FileSaveItem")->isEnabled());
    // Posted rather than sent, so it arrives only when sendPostedEvents delivers it.
    kvPostMessage(Form.get(), WM_PROJECTOPENED);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(Probe().History()->Current(), QStringLiteral("/x/song.kvp"));
    EXPECT_TRUE(Item("FileSaveItem")->isEnabled());
}

// Traced rows: "no output for playing" asks for real time while the controller has no output, so
// the view gets no calls at all. "a run that did not start" has the engine report no composing, so
// Compose springs back up.
TEST_F(Commands, ComposeOfflineOrWhilePlaying)
{
    struct Case {
        const char* name;
        bool realTime;
        bool outputReady;
        bool composing;     // what the engine says after the view's Compose
        QStringList viewCalls;
        bool composeDown, playDown;
    } cases[] = {
        {"offline", false, true, true, {"Stop", "Compose 0"}, true, false},
        {"while playing", true, true, true, {"Stop", "Compose 1"}, true, true},
        {"no output for playing", true, false, true, {}, true, false},
        {"a run that did not start", false, true, false, {"Stop", "Compose 0"}, false, false},
    };
    for (const Case& c : cases) {
        // Sets the bits that enable RealTime and Play, so the checked state given next has an
        // effect.
        Controller.State = ioComposeRealTime | ioPlay;
        kvSendMessage(Form.get(), WM_UPDATEFRAME);
        Item("RealTime")->setChecked(c.realTime);
        Controller.OutputReady = c.outputReady;
        Engine.Composing = c.composing;
        View->Calls.clear();
        Controller.Calls.clear();
        Button("btnCompose")->click();
        EXPECT_EQ(View->Calls, c.viewCalls) << c.name;
        // The tempo comes first in every row, even the one where the view is never asked to
        // compose.
        EXPECT_EQ(Controller.Calls.value(0), QStringLiteral("SetTempo 120 -1")) << c.name;
        EXPECT_EQ(Button("btnCompose")->isChecked(), c.composeDown) << c.name;
        EXPECT_EQ(Button("PlayBtn")->isChecked(), c.playDown) << c.name;
        EXPECT_TRUE(Button("btnCompose")->isEnabled()) << c.name;
        // Releases every transport button so the next row starts from rest.
        Form->StopButtonClick();
    }
}

TEST_F(Commands, ComposeAgainDuringARunStopsEverything)
{
    // The engine reports composing, so the first trigger leaves Compose down and the second finds
    // a run in progress.
    Engine.Composing = true;
    Item("Compose")->trigger();
    ASSERT_TRUE(Button("btnCompose")->isChecked());
    View->Calls.clear();
    Controller.Calls.clear();
    Item("Compose")->trigger();
    EXPECT_FALSE(Button("btnCompose")->isChecked());
    // The second trigger only stops: exactly one Stop each for controller, engine and view, and no
    // new Compose.
    EXPECT_EQ(Controller.Calls, QStringList{"Stop"});
    EXPECT_EQ(Engine.Calls, QStringList{"Stop"});
    EXPECT_EQ(View->Calls, QStringList{"Stop"});
}

TEST_F(Commands, StopReleasesEveryTransportButton)
{
    // Record is left up on purpose; the check below covers it as well.
    for (const char* name : {"btnCompose", "PlayBtn", "PauseBtn"})
        Button(name)->setChecked(true);
    Item("StopMenu")->trigger();
    for (const char* name : {"btnCompose", "PlayBtn", "RecordBtn", "PauseBtn"})
        EXPECT_FALSE(Button(name)->isChecked()) << name;
    // A single Stop to each party, whichever buttons were down.
    EXPECT_EQ(Controller.Calls, QStringList{"Stop"});
    EXPECT_EQ(Engine.Calls, QStringList{"Stop"});
    EXPECT_EQ(View->Calls, QStringList{"Stop"});
}

TEST_F(Commands, PlayPauseAndContinue)
{
    // Pause while nothing plays stays up.
    Button("PauseBtn")->click();
    // With nothing playing, Pause springs back up and the controller is not asked.
    EXPECT_FALSE(Button("PauseBtn")->isChecked());
    EXPECT_TRUE(Controller.Calls.isEmpty());

    Item("PlayMenu")->trigger();
    EXPECT_TRUE(Button("PlayBtn")->isChecked());
    EXPECT_EQ(View->Calls, QStringList{"Play"});
    // Play only sets the tempo on the controller; the playing itself is the view's call.
    EXPECT_EQ(Controller.Calls, QStringList{"SetTempo 120 -1"});

    Controller.Calls.clear();
    Button("PauseBtn")->click();
    // The second click continues. Pause and Continue reach only the controller, and the view's log
    // still holds just the one Play.
    EXPECT_TRUE(Probe().Paused());
    Button("PauseBtn")->click();
    EXPECT_EQ(Controller.Calls, (QStringList{"Pause", "Continue"}));
    EXPECT_EQ(View->Calls, QStringList{"Play"});

    // Pause and Loop share a group on the screen; the controller keeps looping.
    Controller.Calls.clear();
    Button("LoopBtn")->click();
    EXPECT_EQ(Controller.Calls, QStringList{"SetLooping 1"});
    // Pressing Pause unchecks Loop on the screen, but the controller is never told to stop
    // looping.
    Button("PauseBtn")->click();
    EXPECT_FALSE(Button("LoopBtn")->isChecked());
    EXPECT_FALSE(Controller.Calls.contains(QStringLiteral("SetLooping 0")));

    // Play with no child window releases the button again.
    Form->ClientArea()->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Releases Play from above, so the trigger below starts with the button up. With no child
    // window, Play and Record then spring back.
    Form->StopButtonClick();
    Item("PlayMenu")->trigger();
    EXPECT_FALSE(Button("PlayBtn")->isChecked());
    Item("RecordMenu")->trigger();
    EXPECT_FALSE(Button("RecordBtn")->isChecked());
}

TEST_F(Commands, RewindStopsAndScrollsTheView)
{
    Button("PlayBtn")->setChecked(true);
    // Play is down and Pause is pressed through the handler, so Rewind starts from a paused run.
    Probe().Form.PauseBtnClick();
    Button("RewindBtn")->click();
    EXPECT_FALSE(Probe().Paused());
    EXPECT_FALSE(Button("PlayBtn")->isChecked());
    EXPECT_EQ(Engine.Calls, QStringList{"Stop"});
    EXPECT_TRUE(Controller.Calls.contains(QStringLiteral("Stop")));
    // One rewind message to the view, besides the stops to engine and controller.
    EXPECT_EQ(View->CountOf(WM_REWIND), 1);
}

TEST_F(Commands, CompositionModeAndHarmonicMaterialReachTheSelectedSubtree)
{
    // Tree: Root holds container and other; container holds track and fixed. The selection is
    // container, so other lies outside it.
    PitchMapParameters containerParms, trackParms, fixedParms(obfNoIgnoreMode), otherParms;
    AttributeObject container(&containerParms), track(&trackParms), fixed(&fixedParms), other(&otherParms);
    Root.Adopt(container);
    Root.Adopt(other);
    container.Adopt(track);
    container.Adopt(fixed);
    View->Selected = &container;

    // Switching off reaches container and track. Fixed keeps its mode because of its flag, and
    // other keeps cmReplace, the mode the parameters start with.
    Item("ComposeSelectedOff")->trigger();
    EXPECT_EQ(containerParms.GetCompositionMode(), TAbstrParameters::cmOff);
    EXPECT_EQ(trackParms.GetCompositionMode(), TAbstrParameters::cmOff);
    EXPECT_EQ(fixedParms.GetCompositionMode(), TAbstrParameters::cmReplace);  // refuses mode 4
    EXPECT_EQ(otherParms.GetCompositionMode(), TAbstrParameters::cmReplace);
    ASSERT_EQ(View->CountOf(WM_COMPOSEMODECHANGED), 1);
    // The message carries the selected object's address in WParam.
    EXPECT_EQ(View->Messages.back().WParam, reinterpret_cast<intptr_t>(&container));

    struct Case {
        const char* name;
        const char* control;
        TAbstrParameters::CompMode mode;
    } modes[] = {
        {"panel erase", "Panel5", TAbstrParameters::cmReplace},
        {"panel merge", "Panel6", TAbstrParameters::cmMerge},
        {"panel arrange", "Panel7", TAbstrParameters::cmArrange},
        {"panel ignore", "Panel8", TAbstrParameters::cmOff},
    };
    // The selection is still container, so the panel buttons reach track, one level down.
    for (const Case& c : modes) {
        Button(c.control)->click();
        EXPECT_EQ(trackParms.GetCompositionMode(), c.mode) << c.name;
    }
    Item("ComposeSelectedMerge")->trigger();
    EXPECT_EQ(trackParms.GetCompositionMode(), TAbstrParameters::cmMerge);
    Item("ComposeSelectedReplace")->trigger();
    EXPECT_EQ(trackParms.GetCompositionMode(), TAbstrParameters::cmReplace);

    struct Material {
        const char* item;
        int value;
    } materials[] = {{"SelectedUsesChords", 0}, {"SelectedUsesScales", 1}, {"SelectedUsesAll1", 2}};
    // Values 0, 1 and 2 pass through the "PitchMap" attribute to container and track; other keeps
    // -1.
    for (const Material& m : materials) {
        Item(m.item)->trigger();
        EXPECT_EQ(containerParms.PitchMap, m.value) << m.item;
        EXPECT_EQ(trackParms.PitchMap, m.value) << m.item;
        EXPECT_EQ(otherParms.PitchMap, -1) << m.item;
    }
}

TEST_F(Commands, SeedsAndRandomisingSignalTheSelectedObject)
{
    AttributeObject track;
    Root.Adopt(track);
    struct Case {
        const char* item;
        TAbstrMusicObject::AMOEvent code;
    } cases[] = {
        {"RandomizeParameters2", TAbstrMusicObject::amoRandomizeStart},
        {"RangeandStartingValues1", TAbstrMusicObject::amoRandomizeRange},
        {"LockSeedValues1", TAbstrMusicObject::amoSaveSeeds},
        {"UnlockSeedValues1", TAbstrMusicObject::amoClearSeeds},
    };
    for (const Case& c : cases) {
        // With no selection the trigger must do nothing, which the root's total below also proves.
        View->Selected = nullptr;
        Item(c.item)->trigger();  // nothing selected: nothing happens
        View->Selected = &track;
        Item(c.item)->trigger();
        EXPECT_EQ(track.CountSignals(c.code), 1) << c.item;
    }
    // The root hears of each command only as a change to keep, never the
    // randomizing or seed code itself.
    EXPECT_EQ(Root.CountSignals(TAbstrMusicObject::amoContentsChanged), int(std::size(cases)));
    EXPECT_EQ(int(Root.Signals.size()), int(std::size(cases)));
}

TEST_F(Commands, MuteAndSoloOffClearTheWholeComposition)
{
    // algoParms gets no instrument, so the walk over the composition also meets a node without
    // one.
    PitchMapParameters rootParms, trackParms, algoParms;
    // The parameters own their instruments.
    auto* rootInstrument = new TestInstrument;
    auto* trackInstrument = new TestInstrument;
    rootParms.SetInstrument(rootInstrument);
    trackParms.SetInstrument(trackInstrument);
    Root.SetParameters(&rootParms);
    AttributeObject track(&trackParms), algo(&algoParms);
    Root.Adopt(track);
    Root.Adopt(algo);
    View->Root = &track;  // a view of a subtree still clears the whole composition
    for (TestInstrument* instrument : {rootInstrument, trackInstrument}) {
        instrument->SetMute(true);
        instrument->SetSolo(true);
    }
    // Mute clears every mute but leaves solo alone. Solo then clears every solo.
    Button("MutePanel")->click();
    EXPECT_FALSE(rootInstrument->GetMute());
    EXPECT_FALSE(trackInstrument->GetMute());
    EXPECT_TRUE(trackInstrument->GetSolo());
    Button("SoloPanel")->click();
    EXPECT_FALSE(rootInstrument->GetSolo());
    EXPECT_FALSE(trackInstrument->GetSolo());
    ASSERT_EQ(View->CountOf(WM_MUTESOLOCHANGED), 2);
    // The last message names Root, the whole composition, although the view shows only track.
    EXPECT_EQ(View->Messages.back().WParam, reinterpret_cast<intptr_t>(&Root));
    // Detaches the local parameters, since Root, a fixture member, would otherwise keep pointing
    // at them after the test returns.
    Root.SetParameters(nullptr);
}

TEST_F(Commands, ResetCompositionTimeCoversTheWholeLength)
{
    // With length 92160 and the view starting at 960, the reset sets start 0 and then end 92160,
    // in that order.
    Root.Attributes["Length"] = 92160;
    View->StartTime = 960;
    Item("ResetCompositionTime1")->trigger();
    EXPECT_EQ(View->Calls, (QStringList{"SetStartTime 0", "SetEndTime 92160"}));
}

TEST_F(Commands, SaveAsksForANameOnlyTheFirstTime)
{
    // Forced on so the trigger acts whatever state the frame left Save in.
    Item("FileSaveItem")->setEnabled(true);
    Item("FileSaveItem")->trigger();
    EXPECT_EQ(View->Calls, (QStringList{"Stop", "SaveAs"}));
    View->Calls.clear();
    // Once the root has a file name, the same command saves without asking for a name.
    Root.FileName = QStringLiteral("/x/song.kvp");
    Item("FileSaveItem")->setEnabled(true);
    Item("FileSaveItem")->trigger();
    EXPECT_EQ(View->Calls, (QStringList{"Stop", "Save"}));
}

TEST_F(Commands, SettingsAreReadAndWritten)
{
    struct Case {
        const char* name;
        QMap<QString, QString> stored;
        int windowState;
        bool autoPlay;
        int defaultView;
    } cases[] = {
        {"nothing stored", {}, 0, false, -1},
        {"not numbers", {{"MainScreenMode", "x"}, {"AutoPlay", ""}, {"DefaultView", "y"}}, 0, false, -1},
        {"all stored", {{"MainScreenMode", "2"}, {"AutoPlay", "1"}, {"DefaultView", "0"}}, 2, true, 0},
    };
    for (const Case& c : cases) {
        DB.Settings = c.stored;
        // Unchecked before each read, so a checked RealTime can only come from the stored
        // "AutoPlay".
        Item("RealTime")->setChecked(false);
        Probe().ReadSettings();
        EXPECT_EQ(Probe().SavedWindowState(), c.windowState) << c.name;
        EXPECT_EQ(Item("RealTime")->isChecked(), c.autoPlay) << c.name;
        EXPECT_EQ(Probe().DefaultView(), c.defaultView) << c.name;
    }
    DB.Settings.clear();
    Item("RealTime")->setChecked(true);
    // RealTime is checked, so "AutoPlay" is written as "1". "DefaultView" is "0" because the last
    // case read that value.
    Probe().WriteSettings();
    EXPECT_EQ(DB.Settings.value("MainScreenMode"), QStringLiteral("0"));
    EXPECT_EQ(DB.Settings.value("AutoPlay"), QStringLiteral("1"));
    EXPECT_EQ(DB.Settings.value("DefaultView"), QStringLiteral("0"));

    // Without a connection nothing is read or written.
    Probe().Use(&Factory, &Engine, &Controller, nullptr);
    Probe().ReadSettings();
    Probe().WriteSettings();
}

TEST_F(Commands, CloseAsksAboutEachChangedComposition)
{
    Root.Name = QStringLiteral("Song");
    Root.Attributes["Changed"] = true;
    // Answer 0 cancels the close. The question is built from the composition's name.
    Sink.Answer = 0;  // "Cancel Close"
    EXPECT_FALSE(Form->close());
    EXPECT_EQ(Sink.Questions, QStringList{"Song changes have not been saved!"});
    EXPECT_TRUE(Form->isVisible());
    // The question does not come again for a composition already asked about.
    Sink.Questions.clear();
    Sink.Answer = 2;  // "&Close"
    EXPECT_TRUE(Form->close());
    EXPECT_EQ(Sink.Questions.size(), 1);
    // Answering "&Close" clears the change flag, and the settings are written on the way out.
    EXPECT_FALSE(Root.Attributes["Changed"].toBool());
    EXPECT_EQ(DB.Settings.value("AutoPlay"), QStringLiteral("0"));
}

TEST(DroppedFiles, AreOpenedInOrderAndTheOnesThatOpenAreRemembered)
{
    // Opens the files whose names say "good".
    struct OpeningFactory : FakeFactory {
        AttributeObject Opened;
        QStringList Asked;
        TAbstrMusicObject* OpenFile(const QString& path) override
        {
            Asked << path;
            // OpenedFileName is set only on success and emptied on failure, so a failed file
            // leaves no name behind.
            const bool good = path.contains(QLatin1String("good"));
            OpenedFileName = good ? path : QString();
            return good ? &Opened : nullptr;
        }
    } factory;
    // Earlier tests of this process may have left a recent-files list.
    QFile::remove(QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath("History"));
    TKorvaneMainForm form(nullptr, QString());
    TKorvaneMainFormProbe probe{form};
    // No engine or controller: a drop needs only the factory.
    probe.Use(&factory, nullptr, nullptr);
    form.show();
    ASSERT_NE(probe.History(), nullptr);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/s/good one.kvp"), QUrl::fromLocalFile("/s/bad.kvp"),
                  QUrl(QStringLiteral("https://example.org/x.kvp")), QUrl::fromLocalFile("/s/good two.kvp")});
    // Built by hand and handed straight to the handler, bypassing drag and drop.
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    probe.Drop(&drop);
    // The web address is never offered to the factory. The bad file is asked about but not
    // remembered.
    EXPECT_EQ(factory.Asked, (QStringList{"/s/good one.kvp", "/s/bad.kvp", "/s/good two.kvp"}));
    EXPECT_EQ(probe.History()->Current(), QStringLiteral("/s/good two.kvp"));
    // Each file that opens becomes the current one. The one before it, here "good one", moves into
    // the list.
    EXPECT_EQ(probe.History()->List(), QStringList{"/s/good one.kvp"});

    // A second start's path is opened the same way.
    form.OpenHandedOverFile(QStringLiteral("\"/s/good three.kvp\""));
    EXPECT_EQ(factory.Asked.last(), QStringLiteral("/s/good three.kvp"));
    EXPECT_EQ(probe.History()->Current(), QStringLiteral("/s/good three.kvp"));
}

namespace {

// A factory with two view modules, "General Editor" and "Picture Scan", and
// an edit operation list with a separator.
class MenuFactory : public FakeFactory {
public:
    // The name "-" makes a separator. Enabled lets the test turn one operation off. Every
    // operation answers the same shortcut.
    struct Operation : TAbstrEditor {
        QString Name;
        bool Enabled = true;
        explicit Operation(const char* name) : Name(QString::fromLatin1(name)) {}
        const QString& GetName() override { return Name; }
        QKeySequence GetShortCut() override { return QKeySequence(Qt::CTRL | Qt::Key_X); }
        int GetGlyph(QPixmap*) override { return 0; }
        bool IsEnabled(TAbstrMusicObject*) override { return Enabled; }
        int Execute(TAbstrEventFilter*, TAbstrMusicObject*, int, int) override { return 0; }
    };
    Operation Cut{"Cut"}, Separator{"-"}, Paste{"Paste"};
    QList<int> DefaultViews;
    QList<QPair<TAbstrMusicObject*, int>> Opened;

    // Two views. Each item carries its index as data, which OpenView and SetDefaultView receive.
    int GetViewCount() override { return 2; }
    QAction* CreateViewMenuItem(QObject* owner, int index) override
    {
        auto* item = new QAction(index == 0 ? QStringLiteral("General Editor") : QStringLiteral("Picture Scan"), owner);
        item->setData(index);
        return item;
    }
    void SetDefaultView(int index) override { DefaultViews << index; }
    void OpenView(TAbstrMusicObject* obj, int index) override { Opened << qMakePair(obj, index); }
    TAbstrEditor* GetEditor(int index) override
    {
        // Null for any index outside 0 to 2.
        TAbstrEditor* list[] = {&Cut, &Separator, &Paste};
        return index >= 0 && index < 3 ? list[index] : nullptr;
    }
};

// The first item with exactly this text, or null.
QAction* itemNamed(QMenu* menu, const QString& text)
{
    for (QAction* item : menu->actions())
        if (item->text() == text)
            return item;
    return nullptr;
}

}  // namespace

TEST(Menus, ViewsAndEditOperationsComeFromTheFactory)
{
    MenuFactory factory;
    KVRecordingSink sink;
    kvSetMessageSink(&sink);
    {
        TKorvaneMainForm form(nullptr, QString());
        TKorvaneMainFormProbe probe{form};
        probe.Use(&factory, nullptr, nullptr);
        form.show();
        auto* views = form.findChild<QMenu*>(QStringLiteral("ToolsMenu"));
        QAction* general = itemNamed(views, QStringLiteral("General Editor"));
        QAction* pictureScan = itemNamed(views, QStringLiteral("Picture Scan"));
        ASSERT_TRUE(general && pictureScan);
        // Radio items of one group with the views' picture; nothing is
        // checked that the factory did not check.
        for (QAction* item : {general, pictureScan}) {
            EXPECT_TRUE(item->isCheckable()) << item->text().toStdString();
            ASSERT_NE(item->actionGroup(), nullptr) << item->text().toStdString();
            EXPECT_TRUE(item->actionGroup()->isExclusive()) << item->text().toStdString();
            EXPECT_FALSE(item->icon().isNull()) << item->text().toStdString();
            EXPECT_FALSE(item->isChecked()) << item->text().toStdString();
        }
        EXPECT_EQ(general->actionGroup(), pictureScan->actionGroup());
        ASSERT_NE(probe.Item("SetDefaultEditor")->actionGroup(), nullptr);
        // "Picture Scan" is the default until a setting says otherwise.
        EXPECT_TRUE(pictureScan->font().bold());
        EXPECT_FALSE(general->font().bold());
        EXPECT_EQ(probe.DefaultView(), 1);

        // Choosing the default: the message, then a click on a view item.
        probe.Item("SetDefaultEditor")->trigger();
        EXPECT_EQ(sink.Messages, QStringList{"Set default editor by clicking on one of the editor menuitems in "
                                             "this 'Views' menu"});
        general->trigger();
        EXPECT_EQ(probe.DefaultView(), 0);
        EXPECT_EQ(factory.DefaultViews.last(), 0);
        EXPECT_TRUE(general->font().bold());
        EXPECT_FALSE(pictureScan->font().bold());
        EXPECT_FALSE(probe.Item("SetDefaultEditor")->isChecked());
        EXPECT_TRUE(factory.Opened.isEmpty());
        // The view items are checkable, yet choosing one leaves it unchecked.
        EXPECT_FALSE(general->isChecked()) << "a click checks nothing";

        // Otherwise a view item opens that view on the selected object.
        AttributeObject root, track;
        root.Adopt(track);
        auto* view = new FakeView;
        view->Root = &root;
        view->Selected = &track;
        probe.AddView(view);
        // The view now opens on the selected track, not the view's root, with the item's index 1.
        pictureScan->trigger();
        ASSERT_EQ(factory.Opened.size(), 1);
        EXPECT_EQ(factory.Opened[0].first, &track);
        EXPECT_EQ(factory.Opened[0].second, 1);

        // The Edit menu: its operations in order, "-" a separator, each
        // enabled by the operation.
        auto* edit = form.findChild<QMenu*>(QStringLiteral("EditMenu"));
        EXPECT_TRUE(edit->menuAction()->isVisible());
        const QList<QAction*> items = edit->actions();
        ASSERT_EQ(items.size(), 3);
        EXPECT_EQ(items[0]->text(), QStringLiteral("Cut"));
        EXPECT_TRUE(items[1]->isSeparator());
        // The third item is Paste; it shows the shortcut its operation gives.
        EXPECT_EQ(items[2]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_X));
        factory.Paste.Enabled = false;
        // A frame update asks each operation again whether it is enabled.
        kvSendMessage(&form, WM_UPDATEFRAME);
        EXPECT_TRUE(items[0]->isEnabled());
        EXPECT_FALSE(items[2]->isEnabled());
        // Opened, the menu asks the operations again.
        factory.Paste.Enabled = true;
        // Opening the menu asks again, so Paste is on before it shows.
        edit->popup(form.mapToGlobal(QPoint(10, 10)));
        EXPECT_TRUE(items[2]->isEnabled());
        edit->hide();
        // No analysis module: the Analyze menu stays hidden.
        EXPECT_FALSE(form.findChild<QMenu*>(QStringLiteral("AnalysisMenu"))->menuAction()->isVisible());
        // Closed while root and track still exist. They were declared after the form, so they are
        // destroyed before it.
        form.ClientArea()->closeAllSubWindows();
    }
    // Removed only after the form is gone.
    kvSetMessageSink(nullptr);
}
