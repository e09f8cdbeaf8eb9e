// Editing events with the mouse on the time line: selecting, moving,
// resizing, drawing new events, deleting tiny ones, and the undo entries.
#include "viewfixture.h"

namespace {

class MouseEditing : public ViewFixture {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        Parms = new EventParms;
        Algo = new FakeObject(QStringLiteral("algo"), false, Parms);
        Root->Add(Algo);
        Open();
        Y = Probe().RowRect(Algo).top() + 10;
    }
    void Press(int x, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        Probe().MouseOnTimeLine(QEvent::MouseButtonPress, x, Y, button, mods);
    }
    void Drag(int x, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        Probe().MouseOnTimeLine(QEvent::MouseMove, x, Y, Qt::LeftButton, mods);
    }
    void Hover(int x) { Probe().MouseOnTimeLine(QEvent::MouseMove, x, Y, Qt::NoButton); }
    void Release(int x, Qt::MouseButton button = Qt::LeftButton)
    {
        Probe().MouseOnTimeLine(QEvent::MouseButtonRelease, x, Y, button);
    }
    EventParms* Parms = nullptr;
    FakeObject* Algo = nullptr;
    int Y = 0;
};

TEST_F(MouseEditing, CursorTimeIsSnappedAndShown)
{
    Press(37);
    Release(37);
    EXPECT_EQ(Form->GetCursorTime(), 720);
    EXPECT_EQ(Probe().CursorLabel(), QStringLiteral("    1:04:000"));
    EXPECT_EQ(Form->GetSelectedObject(), Algo);  // the pressed row is selected
}

TEST_F(MouseEditing, DrawingOnEmptySpaceMakesSnappedEvents)
{
    Press(0);
    Drag(5);
    Release(5);  // 100 ticks: less than the grid
    EXPECT_TRUE(Parms->Events.empty());
    Press(0);
    Drag(25);
    Release(25);  // 500 ticks: snapped to 480
    ASSERT_EQ(Parms->Events.size(), 1u);
    EXPECT_EQ(Parms->Events[0]->Time, 0);
    EXPECT_EQ(Parms->Events[0]->Duration, 480);
}

// A click that selects an event changes nothing, so it records nothing (a
// record would copy the events of everything under the object).
TEST_F(MouseEditing, SelectingAnEventRecordsNothing)
{
    Parms->Add(960, 960);
    Parms->Add(2400, 480);
    TakeLog();
    Press(60);
    Release(60);
    Press(60);
    Release(60);
    Press(125);
    Release(125);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{});
    EXPECT_EQ(Probe().SelectedEvent(), Parms->Events[1]);
}

// The frame follows the mouse; the event moves once, at the release, with
// the keys of the move that took it there.
TEST_F(MouseEditing, SmallMovesKeepTheTimeLargerOnesMoveIt)
{
    TMEvent* event = Parms->Add(960, 960);
    Press(60);
    Drag(65);
    Release(65);
    EXPECT_EQ(event->Time, 960);
    Probe().PaintTimeLine();
    Press(60);
    Drag(100, Qt::ControlModifier);
    EXPECT_EQ(event->Time, 960) << "moved before the release";
    EXPECT_EQ(Probe().Frame().X1, 96 + 1) << "the frame is not at 1920";
    EXPECT_EQ(Probe().Frame().X2, 96 + 48 - 2);
    Release(100);
    EXPECT_EQ(event->Time, 1920);
    EXPECT_TRUE(Parms->EditMode.Contains(TShiftState::ssCtrl));
    EXPECT_TRUE(Parms->EditMode.Contains(TShiftState::ssLeft));
    EXPECT_EQ(Parms->Events.size(), 1u);
}

// Every drag that changes the event is taken back by one Undo: its entry,
// of the dragged object's own events, is made at the release, before the
// change, whether the press selected the event or it was selected before.
// A drag that ends where the event is changes and records nothing.
TEST_F(MouseEditing, EachDragThatChangesTheEventRecordsOneEntry)
{
    TMEvent* event = Parms->Add(960, 960);
    TakeLog();
    const std::string entry = "undo Edit algo alone";
    Press(60);
    Drag(80);
    Drag(100);
    Release(100);
    EXPECT_EQ(event->Time, 1920);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{entry}) << "selected and moved";

    Press(120);
    Drag(140);
    Drag(100);  // back over 1920
    Release(100);
    EXPECT_EQ(event->Time, 1920);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{}) << "moved away and back";

    Press(120);
    Drag(150);
    Release(150);
    EXPECT_EQ(event->Time, 2880);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{entry}) << "moved again";
}

// The mouse left the selected event's right edge without passing over the
// rest of its row; a press on another event then drags that event, it does
// not take its length.
TEST_F(MouseEditing, APressOnAnotherEventMovesItAfterAnEdgeWasTaken)
{
    TMEvent* first = Parms->Add(960, 960);
    TMEvent* second = Parms->Add(2400, 480);
    Press(60);
    Release(60);
    Probe().PaintTimeLine();
    Hover(93);  // the first one's right edge
    Press(125);
    Drag(140);
    Release(140);
    EXPECT_EQ(second->Time, 2640);
    EXPECT_EQ(second->Duration, 480);
    EXPECT_EQ(first->Duration, 960);
}

TEST_F(MouseEditing, ShrinkingAnEventToTwentyTicksDeletesIt)
{
    Probe().Quantise() = 20;
    TMEvent* event = Parms->Add(960, 960);
    Press(60);
    Release(60);
    ASSERT_EQ(Probe().SelectedEvent(), event);
    Probe().PaintTimeLine();
    Press(60);
    Release(60);
    // Hover over the frame's right edge (column 96 is the event's end).
    Hover(93);
    Press(93);
    Drag(49);  // 980 ticks: 20 after the start
    EXPECT_EQ(event->Duration, 960) << "resized before the release";
    EXPECT_EQ(Probe().Frame().X2, 48 + 1 - 2) << "the frame shows 20 ticks";
    Release(49);
    EXPECT_TRUE(Parms->Events.empty());
    EXPECT_EQ(Probe().SelectedEvent(), nullptr);
}

// "Delete Selected Event", however it is given, records the object's own
// events before it deletes the event: a step of its own, so that an older
// record of the object (a drag's) is not taken back with it. It marks the
// composition changed; with no event selected it records nothing, and the
// popup's "Event" item is not offered.
TEST_F(MouseEditing, DeletingTheSelectedEventRecordsItsOwnEntryFirst)
{
    struct Case {
        const char* Name;
        std::function<void()> Delete;
    };
    const Case cases[] = {
        {"the Delete key", [this] { QTest::keyClick(Probe().Tree(), Qt::Key_Delete); }},
        {"the popup's Event item",
         [this] {
             QAction* event = Probe().MenuItem(QStringLiteral("Event"));
             ASSERT_TRUE(event && event->menu());
             QAction* remove = itemOf(event->menu(), QStringLiteral("Delete Selected Event"));
             ASSERT_NE(remove, nullptr);
             if (event->isEnabled())  // as the user can choose it
                 remove->trigger();
         }},
        {"the window message", [this] { kvSendMessage(Form, WM_CMDDELETEEVENT, 0, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Parms->Add(960, 960);
        TMEvent* kept = Parms->Add(2400, 480);
        Press(60);
        Release(60);
        ASSERT_NE(Probe().SelectedEvent(), nullptr);
        EXPECT_TRUE(Probe().MenuItem(QStringLiteral("Event"))->isEnabled());
        Root->Attributes.erase(QStringLiteral("Changed"));
        TakeLog();
        c.Delete();
        // Composing and playing stop first, as before any edit.
        EXPECT_EQ(TakeLog(), (std::vector<std::string>{"engine stop", "io stop", "undo Edit algo alone"}));
        EXPECT_EQ(Parms->Events, std::vector<TMEvent*>{kept});
        EXPECT_EQ(Probe().SelectedEvent(), nullptr);
        EXPECT_TRUE(Root->Attributes[QStringLiteral("Changed")].toBool());
        EXPECT_FALSE(Probe().MenuItem(QStringLiteral("Event"))->isEnabled());

        c.Delete();  // nothing selected now
        const std::vector<std::string> log = TakeLog();
        EXPECT_TRUE(std::none_of(log.begin(), log.end(),
                                 [](const std::string& line) { return line.rfind("undo ", 0) == 0; }));
        EXPECT_EQ(Parms->Events.size(), 1u);
        Parms->DeleteTMEvent(kept);
    }
}

TEST_F(MouseEditing, NoteTracksAreNotEdited)
{
    auto* notes = new EventParms;
    notes->Flags = obfNoteTrack;
    FakeObject* track = new FakeObject(QStringLiteral("notes"), false, notes);
    Root->Add(track);
    Root->RefreshViews();
    Settle();
    Y = Probe().RowRect(track).top() + 10;
    Press(0);
    Drag(25);
    Release(25);
    EXPECT_TRUE(notes->Events.empty());
    EXPECT_EQ(Form->GetSelectedObject(), track);
}

TEST_F(MouseEditing, ComposingForgetsTheSelectedEvent)
{
    Parms->Add(960, 960);
    Press(60);
    Release(60);
    ASSERT_NE(Probe().SelectedEvent(), nullptr);
    Form->Compose(false);
    EXPECT_EQ(Probe().SelectedEvent(), nullptr);
}

}  // namespace
