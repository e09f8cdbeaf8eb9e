// The message hub: every message of the main window's table reaches the
// views the table names (the active one or every one), sent or posted as the
// table says, with its wParam where the table forwards it.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "abstrcompenv.h"
#include "abstrfactory.h"
#include "kvmessages.h"
#include "kvwindowmessages.h"
#include "mainformprobe.h"

namespace {

// Which views a message must reach: none, only the active one (Views[1]), or all three.
enum Target { None, Active, Every };

class MessageHub : public ::testing::Test {
protected:
    // A window with no loader: the engine and the controller are fakes, and three views are added
    // with the middle one made active.
    void SetUp() override
    {
        kvSetMessageSink(&Sink);
        Form = std::make_unique<TKorvaneMainForm>(nullptr, QString());
        TKorvaneMainFormProbe probe{*Form};
        probe.Use(nullptr, &Engine, &Controller);
        Form->show();
        for (auto& view : Views) {
            view = new FakeView;
            probe.AddView(view);
        }
        // The middle one is active.
        Form->ClientArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(Views[1]->parentWidget()));
        QCoreApplication::processEvents();
        for (FakeView* view : Views)
            view->Messages.clear(), view->Calls.clear();
    }
    void TearDown() override
    {
        // The window is destroyed while Sink is still installed, so anything it reports while
        // closing lands there.
        Form.reset();
        kvSetMessageSink(nullptr);
    }

    KVRecordingSink Sink;
    FakeEngine Engine;
    FakeIOController Controller;
    std::unique_ptr<TKorvaneMainForm> Form;
    FakeView* Views[3] = {};
};

}  // namespace

TEST_F(MessageHub, EachMessageReachesTheViewsTheTableNames)
{
    struct Case {
        const char* name;
        int message;
        Target target;
        bool sent;           // the views have it before the send returns
        bool forwardsWParam; // else wParam 0
    } cases[] = {
        {"WM_DEVICECHANGE", WM_DEVICECHANGE, Active, false, false},
        {"WM_OBJECTCHANGED", WM_OBJECTCHANGED, Every, false, true},
        {"WM_UPDATEFRAME", WM_UPDATEFRAME, None, false, false},
        {"WM_PROJECTOPENED", WM_PROJECTOPENED, None, false, false},
        {"WM_TOGGLECOMPOSE", WM_TOGGLECOMPOSE, None, false, false},
        {"WM_COMPOSESTARTED", WM_COMPOSESTARTED, Active, false, true},
        {"WM_COMPOSEPROGRESS", WM_COMPOSEPROGRESS, Active, false, true},
        {"WM_COMPOSESTEP", WM_COMPOSESTEP, Active, false, true},
        {"WM_COMPOSEDONE", WM_COMPOSEDONE, Every, false, false},
        {"WM_PLAYSTARTED", WM_PLAYSTARTED, Active, false, false},
        {"WM_PLAYSTOPPED", WM_PLAYSTOPPED, Every, true, false},
        {"WM_TOGGLEPLAY", WM_TOGGLEPLAY, None, false, false},
        {"WM_RECORDSTARTED", WM_RECORDSTARTED, Active, false, false},
        {"WM_OBJECTINSERTED", WM_OBJECTINSERTED, Every, true, true},
        {"WM_OBJECTDELETED", WM_OBJECTDELETED, Every, true, true},
        {"WM_REFRESHVIEW", WM_REFRESHVIEW, Every, false, true},
        {"WM_COMPOSEMODECHANGED", WM_COMPOSEMODECHANGED, Every, true, true},
        {"WM_MUTESOLOCHANGED", WM_MUTESOLOCHANGED, Every, true, true},
    };
    // Both parameters are nonzero so forwarding shows: wParam reaches a view only where the table
    // forwards it, and lParam 77 never does, since views expect 0.
    const intptr_t wParam = 4321;
    for (const Case& c : cases) {
        for (FakeView* view : Views)
            view->Messages.clear();
        kvSendMessage(Form.get(), c.message, wParam, 77);
        // Before posted events run, only sent messages are there. For example WM_PLAYSTOPPED shows
        // once in each view at once, while WM_OBJECTCHANGED shows nowhere until the posted events
        // are delivered.
        for (int i = 0; i < 3; ++i) {
            const bool named = c.target == Every || (c.target == Active && i == 1);
            EXPECT_EQ(Views[i]->CountOf(c.message), named && c.sent ? 1 : 0) << c.name << " view " << i << " at once";
        }
        QCoreApplication::sendPostedEvents();
        for (int i = 0; i < 3; ++i) {
            const bool named = c.target == Every || (c.target == Active && i == 1);
            // After delivery each named view holds exactly one copy, so a sent message must not
            // also be posted.
            ASSERT_EQ(Views[i]->CountOf(c.message), named ? 1 : 0) << c.name << " view " << i;
            if (!named)
                continue;
            const FakeView::Received& r = Views[i]->Messages.back();
            EXPECT_EQ(r.WParam, c.forwardsWParam ? wParam : 0) << c.name;
            EXPECT_EQ(r.LParam, 0) << c.name;
        }
        // Each view gets nothing but the message itself.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(int(Views[i]->Messages.size()), Views[i]->CountOf(c.message)) << c.name;
    }
}

TEST_F(MessageHub, MessagesForTheActiveViewAreDroppedWithoutOne)
{
    // Closes every view; flushing deferred deletes makes sure none is left to receive anything.
    Form->ClientArea()->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QToolButton* compose = TKorvaneMainFormProbe{*Form}.Button("btnCompose");
    kvSendMessage(Form.get(), WM_COMPOSESTARTED, 5);
    QCoreApplication::sendPostedEvents();
    // The button state is still set.
    EXPECT_TRUE(compose->isChecked());
    kvSendMessage(Form.get(), WM_COMPOSEDONE);
    // No event processing is needed for the button to be released.
    EXPECT_FALSE(compose->isChecked());
}

TEST_F(MessageHub, TheButtonsFollowTheRunsAndThePlayback)
{
    TKorvaneMainFormProbe probe{*Form};
    struct Case {
        const char* name;
        int message;
        const char* button;
        bool down;
    } cases[] = {
        {"compose started", WM_COMPOSESTARTED, "btnCompose", true},
        {"compose done", WM_COMPOSEDONE, "btnCompose", false},
        {"play started", WM_PLAYSTARTED, "PlayBtn", true},
        {"record started releases play", WM_RECORDSTARTED, "PlayBtn", false},
        {"record started", WM_RECORDSTARTED, "RecordBtn", true},
        {"play stopped", WM_PLAYSTOPPED, "RecordBtn", false},
    };
    // The cases run in order on the same window: recording after playback releases PlayBtn, and
    // the playback's end releases RecordBtn.
    for (const Case& c : cases) {
        kvSendMessage(Form.get(), c.message);
        EXPECT_EQ(probe.Button(c.button)->isChecked(), c.down) << c.name;
    }
    // The playback's end always stops the controller.
    EXPECT_TRUE(Controller.Calls.contains(QStringLiteral("Stop")));
}

TEST_F(MessageHub, AViewClosingOnAMessageDoesNotKeepTheOthersFromIt)
{
    // A view that closes its own sub-window after handling WM_OBJECTDELETED, a message that is
    // sent, while the hub is still delivering it.
    struct ClosingView : FakeView {
        bool event(QEvent* e) override
        {
            const bool handled = FakeView::event(e);
            // The base handler runs first, so the message is still recorded before the close.
            if (e->type() == QEvent::Type(WM_OBJECTDELETED))
                parentWidget()->close();
            return handled;
        }
    };
    auto* closing = new ClosingView;
    TKorvaneMainFormProbe{*Form}.AddView(closing);
    kvSendMessage(Form.get(), WM_OBJECTDELETED, 9);
    // The closing view is not in Views; each of the other three must still have the message once.
    for (FakeView* view : Views)
        EXPECT_EQ(view->CountOf(WM_OBJECTDELETED), 1);
}
