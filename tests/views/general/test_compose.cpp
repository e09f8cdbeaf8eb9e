// Composing, playing and recording from the view, and what each window
// message repaints or changes.
#include "viewfixture.h"

namespace {

class Composing : public ViewFixture {
protected:
    // The expected parameter lists and Rows() follow this creation order, so adding or reordering
    // objects here changes both sets of expectations.
    void Build()
    {
        Chords = Track(QStringLiteral("chords"), nullptr, obfChordTrack);
        T1 = Track(QStringLiteral("t1"), nullptr, obfNoteTrack | obfSelectedOnly);
        AlgoA = Track(QStringLiteral("algoA"), nullptr, obfAlgorithm);
        AlgoSel = Track(QStringLiteral("algoSel"), nullptr, obfAlgorithm | obfSelectedOnly);
        G = Group(QStringLiteral("G"));
        T2 = Track(QStringLiteral("t2"), G, obfNoteTrack | obfSelectedOnly);
        T3 = Track(QStringLiteral("t3"), nullptr, obfNoteTrack | obfSelectedOnly);
    }
    void SetUp() override
    {
        ViewFixture::SetUp();
        Build();
        Open();
        // The selection of 960..3840 is the range that appears in the undo entries, in the compose
        // calls and, for real-time composing, in the play range.
        Form->SetStartTime(960);
        Form->SetEndTime(3840);
        // Discards what opening the view logged, so each test's log starts with its own calls.
        TakeLog();
    }
    // Maps a fake object to the parameters the engine receives, for building the expected
    // Engine.Selected lists.
    static TAbstrParameters* P(FakeObject* o) { return o->Parms; }
    FakeObject *Chords, *T1, *AlgoA, *AlgoSel, *G, *T2, *T3;
};

TEST_F(Composing, ComposeRecordsTheUndoEntryFirst)
{
    Form->Compose(false);
    // The engine and the IO controller are stopped before the undo entry is made, and the entry
    // comes before the compose call, so undo captures the state before composing.
    const std::vector<std::string> expected = {"engine stop", "io stop", "undo Compose Song 960..3840",
                                               "composeAll Song 960..3840"};
    EXPECT_EQ(TakeLog(), expected);
    // Offline composing sets only the composing state; playing stays off.
    EXPECT_TRUE(Probe().Composing());
    EXPECT_FALSE(Probe().Playing());
}

TEST_F(Composing, RealTimeComposeTakesTheSelectionAsPlayRange)
{
    Form->Compose(true);
    // A real-time compose appends "realtime" and copies the selection into the play range.
    EXPECT_EQ(TakeLog().back(), "composeAll Song 960..3840 realtime");
    EXPECT_EQ(Form->GetPlayStart(), 960);
    EXPECT_EQ(Form->GetPlayEnd(), 3840);
    EXPECT_TRUE(Probe().Composing());
    EXPECT_TRUE(Probe().Playing());
}

TEST_F(Composing, ComposeSelectedListsWhatTheSelectionDependsOn)
{
    // As the cases show, the list holds Root, then every object before the selection in tree order
    // that is not selected-only, then the selection and its subtree. For t2 this means Root,
    // chords, algoA and the ancestor G, while t1, algoSel and t3 are left out.
    struct Case {
        const char* name;
        FakeObject* selected;
        std::vector<TAbstrParameters*> list;
    } cases[] = {
        {"a track inside a group", T2, {P(Root), P(Chords), P(AlgoA), P(G), P(T2)}},
        {"a group: its whole subtree", G, {P(Root), P(Chords), P(AlgoA), P(G), P(T2)}},
        {"the first note track", T1, {P(Root), P(Chords), P(T1)}},
        {"a selected-only algorithm", AlgoSel, {P(Root), P(Chords), P(AlgoA), P(AlgoSel)}},
        {"the root: everything", Root,
         {P(Root), P(Chords), P(T1), P(AlgoA), P(AlgoSel), P(G), P(T2), P(T3)}},
        {"no row selected: the root", nullptr,
         {P(Root), P(Chords), P(T1), P(AlgoA), P(AlgoSel), P(G), P(T2), P(T3)}},
    };
    for (const Case& c : cases) {
        Form->SelectObject(c.selected);
        // Clears the log left by selecting, so the log below holds exactly the four compose lines.
        TakeLog();
        Form->ComposeSelected(false);
        EXPECT_EQ(Engine.Selected, c.list) << c.name;
        const std::vector<std::string> log = TakeLog();
        ASSERT_EQ(log.size(), 4u) << c.name;
        // With no row selected, the undo entry names Root.
        const FakeObject* named = c.selected ? c.selected : Root;
        EXPECT_EQ(log[2], "undo Compose " + named->Name.toStdString() + " 960..3840") << c.name;
        // rfind with position 0 is a prefix test: the fourth line must start with
        // "composeSelected".
        EXPECT_EQ(log[3].rfind("composeSelected", 0), 0u) << c.name;
    }
}

TEST_F(Composing, PlayRecordAndStop)
{
    // Play and Record both use this play range of 480..1920.
    Form->SetPlayStart(480);
    Form->SetPlayEnd(1920);
    Form->Play();
    Form->Record();
    EXPECT_TRUE(Probe().Playing());
    // Composing is forced on so the test can show that Stop leaves it set; only WM_COMPOSEDONE
    // clears it.
    Probe().Composing() = true;
    Form->Stop();
    const std::vector<std::string> expected = {"play 480..1920", "record 480..1920", "engine stop",
                                               "io stop"};
    EXPECT_EQ(TakeLog(), expected);
    EXPECT_FALSE(Probe().Playing());
    EXPECT_TRUE(Probe().Composing());  // until the done message
    kvSendMessage(Form, WM_COMPOSEDONE, 0, 0);
    EXPECT_FALSE(Probe().Composing());
}

TEST_F(Composing, ExecuteEditorAndAnalysisGetTheSelectionAndRange)
{
    // A stub editor that keeps the object and range passed to Execute and returns 1.
    struct Editor : TAbstrEditor {
        TAbstrMusicObject* Object = nullptr;
        int Start = -1, End = -1;
        // The static string outlives the call, so the returned reference stays valid.
        const QString& GetName() override { static QString n; return n; }
        QKeySequence GetShortCut() override { return {}; }
        int GetGlyph(QPixmap*) override { return 0; }
        bool IsEnabled(TAbstrMusicObject*) override { return true; }
        int Execute(TAbstrEventFilter*, TAbstrMusicObject* o, int s, int e) override
        {
            Object = o;
            Start = s;
            End = e;
            return 1;
        }
    } editor;
    Form->SelectObject(T1);
    Form->ExecuteEditor(&editor);
    EXPECT_EQ(editor.Object, T1);
    EXPECT_EQ(editor.Start, 960);
    EXPECT_EQ(editor.End, 3840);
    // With nothing selected, the editor receives Root.
    Form->SelectObject(nullptr);
    Form->ExecuteEditor(&editor);
    EXPECT_EQ(editor.Object, Root);
    // A null editor makes ExecuteEditor return 0.
    EXPECT_EQ(Form->ExecuteEditor(nullptr), 0);
}

class NoServices : public ViewFixture {};

TEST_F(NoServices, WithoutEngineOrControllerOnlyTheStatesChange)
{
    // The services are cleared before Open, so the view is built without an engine, an IO
    // controller or an undo buffer.
    Factory.Engine = nullptr;
    Factory.IO = nullptr;
    Factory.Undo = nullptr;
    Open();
    Form->Compose(false);
    Form->ComposeSelected(true);
    Form->Play();
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_FALSE(Probe().Composing());
    // Without services nothing is logged; Compose leaves composing off, yet Play still sets the
    // playing state.
    EXPECT_TRUE(Probe().Playing());
    Form->ShowPlayPosition(100);
    // With no IO controller, no play cursor is placed.
    EXPECT_EQ(Probe().PlayCursorX(), 0);
}

TEST_F(NoServices, WithoutUndoBufferComposingStillRuns)
{
    Factory.Undo = nullptr;
    Open();
    TakeLog();
    Form->Compose(false);
    // No undo line is logged. The fixture sets no selection here, so the range is 0..96000, the
    // song length that Probe().Length() reports elsewhere.
    const std::vector<std::string> expected = {"engine stop", "io stop", "composeAll Song 0..96000"};
    EXPECT_EQ(TakeLog(), expected);
}

class Messages : public Composing {
protected:
    // The Display calls of the visible rows for one message.
    std::vector<std::string> RepaintsOf(int message, intptr_t wParam)
    {
        // Flushes the log first, so the returned lines come from this message alone; the EXPECT
        // also requires the message to be handled.
        TakeLog();
        EXPECT_TRUE(kvSendMessage(Form, message, wParam, 0));
        return TakeLog();
    }
    static std::vector<std::string> Rows(const std::string& range)
    {
        std::vector<std::string> out;
        // Each visible row logs its name and the repainted range, in Build order.
        for (const char* name : {"chords", "t1", "algoA", "algoSel", "G", "t2", "t3"})
            out.push_back(std::string(name) + " " + range);
        return out;
    }
};

TEST_F(Messages, EngineReportsRepaintTheirStretch)
{
    // The page size gives the visible range that WM_COMPOSEDONE repaints.
    const int page = Probe().PageSize();
    struct Case {
        const char* name;
        int message;
        intptr_t wParam;
        std::string range;
    } cases[] = {
        {"progress", WM_COMPOSEPROGRESS, 960, "960..3840"},
        {"step", WM_COMPOSESTEP, 960, "960..1200"},
        {"step near the end", WM_COMPOSESTEP, 3700, "3700..3840"},
        {"done: the visible range", WM_COMPOSEDONE, 0, "0.." + std::to_string(page)},
        {"started: nothing", WM_COMPOSESTARTED, 960, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RepaintsOf(c.message, c.wParam), c.range.empty() ? std::vector<std::string>() : Rows(c.range))
            << c.name;
}

TEST_F(Messages, CollapsedRowsDrawTheirChildrenInTheirOwnBand)
{
    Probe().Row(G)->setExpanded(false);
    // Settle lets the collapse take effect before the message is sent.
    Settle();
    std::vector<std::string> expected = Rows("960..1200");
    EXPECT_EQ(RepaintsOf(WM_COMPOSESTEP, 960), expected);  // t2 draws into G's row
}

TEST_F(Messages, OfflineProgressScrollsRealTimeDoesNot)
{
    // Widening the selection to 96000 lets progress at 60000 run past the visible page, so offline
    // progress scrolls.
    Form->SetEndTime(96000);
    RepaintsOf(WM_COMPOSEPROGRESS, 60000);
    const int scrolled = Probe().ScrollBar()->value();
    EXPECT_GT(scrolled, 0);
    // After the scroll, the selection end at 96000 must still fit within the width at the scale of
    // 20.0 passed here.
    const int x = kvTimeToX(96000, scrolled, 20.0);
    EXPECT_LE(x, Probe().Width());

    Probe().ScrollBar()->setValue(0);
    // With composing and playing both forced on, the same message leaves the scroll bar at 0.
    Probe().Composing() = true;
    Probe().Playing() = true;
    RepaintsOf(WM_COMPOSESTEP, 60000);
    EXPECT_EQ(Probe().ScrollBar()->value(), 0);
}

TEST_F(Messages, RefreshChangedDeletedAndRewind)
{
    // A track added after Open has no row until WM_REFRESHVIEW rebuilds the tree.
    FakeObject* added = Track(QStringLiteral("late"));
    EXPECT_EQ(Probe().Row(added), nullptr);
    kvSendMessage(Form, WM_REFRESHVIEW, 0, 0);
    ASSERT_NE(Probe().Row(added), nullptr);

    // The new Length is read only when the changed object is this view's root; the end time then
    // follows it.
    Root->Attributes[QStringLiteral("Length")] = 19200;
    kvSendMessage(Form, WM_OBJECTCHANGED, intptr_t(T1), 0);
    EXPECT_EQ(Probe().Length(), 96000);  // not this view's root
    kvSendMessage(Form, WM_OBJECTCHANGED, intptr_t(Root), 0);
    EXPECT_EQ(Probe().Length(), 19200);
    EXPECT_EQ(Form->GetEndTime(), 19200);

    const size_t panels = Probe().PanelCount();
    Form->SelectObject(T2);
    kvSendMessage(Form, WM_OBJECTDELETED, intptr_t(G), 0);
    EXPECT_EQ(Probe().Row(G), nullptr);
    EXPECT_EQ(Probe().Row(T2), nullptr);
    // Deleting G removes two panels, one for G and one for t2.
    EXPECT_EQ(Probe().PanelCount(), panels - 2);
    EXPECT_EQ(Probe().CurrentObject(), nullptr);  // it was inside the deleted subtree

    // The length is restored first, so the scroll bar can reach 4800 before the rewind returns it
    // to 0.
    Root->Attributes[QStringLiteral("Length")] = 96000;
    kvSendMessage(Form, WM_OBJECTCHANGED, intptr_t(Root), 0);
    Probe().ScrollBar()->setValue(4800);
    kvSendMessage(Form, WM_REWIND, 0, 0);
    EXPECT_EQ(Probe().ScrollBar()->value(), 0);
}

// A change of an object below the root (a track's instrument renamed in
// its window) draws the rows anew at once, and an event selected on
// another row stays selected; a change of the row's own object or of the
// root may have freed the event, which is forgotten.
TEST_F(Messages, AChangedObjectsRowIsDrawnAnewAndAnEventSelectedElsewhereStays)
{
    // Adds an algorithm with one event at 960, lasting 960 ticks; RefreshViews and Settle give it
    // a row.
    auto* parms = new EventParms;
    TMEvent* event = parms->Add(960, 960);
    auto* algo = new FakeObject(QStringLiteral("algo"), false, parms);
    Root->Add(algo);
    Root->RefreshViews();
    Settle();
    // Clicks at x 60 on the algorithm's row to select the event. The ASSERT inside the lambda ends
    // only the lambda, not the test.
    const auto select = [&] {
        const int y = Probe().RowRect(algo).top() + 10;
        Probe().MouseOnTimeLine(QEvent::MouseButtonPress, 60, y, Qt::LeftButton);
        Probe().MouseOnTimeLine(QEvent::MouseButtonRelease, 60, y, Qt::LeftButton);
        Settle();
        ASSERT_EQ(Probe().SelectedEvent(), event);
    };
    select();
    TakeLog();
    kvSendMessage(Form, WM_OBJECTCHANGED, intptr_t(T1), 0);
    Settle();
    const std::vector<std::string> drawn = TakeLog();
    // A change below the root repaints t1 over the whole visible page.
    const std::string t1 = "t1 0.." + std::to_string(Probe().PageSize());
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), t1), drawn.end()) << ::testing::PrintToString(drawn);
    EXPECT_EQ(Probe().SelectedEvent(), event);

    // Each pass selects the event again, because a change of the row's own object or of the root
    // clears it.
    for (FakeObject* changed : {algo, Root}) {
        SCOPED_TRACE(changed->Name.toStdString());
        select();
        kvSendMessage(Form, WM_OBJECTCHANGED, intptr_t(changed), 0);
        EXPECT_EQ(Probe().SelectedEvent(), nullptr);
    }
}

TEST_F(Messages, DeletingTheRootClosesTheViewWithoutFreeingTheTree)
{
    // The composition is marked changed, yet the view closes without asking any question.
    Root->Attributes[QStringLiteral("Changed")] = true;
    kvSendMessage(Form, WM_OBJECTDELETED, intptr_t(Root), 0);
    Settle();
    EXPECT_TRUE(Form.isNull());
    EXPECT_EQ(RootDestroyed, 0);
    EXPECT_TRUE(Root->Views.empty());
    EXPECT_TRUE(Sink.Questions.isEmpty());
}

TEST_F(Messages, PlayCursorIsDrawnMovedAndRemoved)
{
    // The play cursor is drawn only while IO reports playing.
    IO.Playing = true;
    Form->SetPlayStart(0);
    Form->SetPlayEnd(20000);
    TChildFormProbe probe = Probe();
    probe.PaintTimeLine();
    const QImage before = probe.Bitmap().copy();
    Form->ShowPlayPosition(2000);
    // At scroll 0 each pixel is 20 ticks, so 2000 lands at x 100 and 2400 at x 120. Moving the
    // cursor restores the pixels at its old column.
    EXPECT_EQ(probe.PlayCursorX(), 100);
    EXPECT_NE(probe.Bitmap().pixel(100, 40), before.pixel(100, 40));
    Form->ShowPlayPosition(2400);
    EXPECT_EQ(probe.PlayCursorX(), 120);
    EXPECT_EQ(probe.Bitmap().pixel(100, 40), before.pixel(100, 40));
    // WM_PLAYSTOPPED removes the cursor and leaves the bitmap as it was before any cursor was
    // drawn.
    kvSendMessage(Form, WM_PLAYSTOPPED, 0, 0);
    EXPECT_EQ(probe.PlayCursorX(), 0);
    EXPECT_EQ(probe.Bitmap(), before);

    Form->ShowPlayPosition(20000);  // at the play end: no cursor
    EXPECT_EQ(probe.PlayCursorX(), 0);
    // A position past the right edge scrolls by one page and draws no cursor.
    Form->ShowPlayPosition(probe.Width() * 20 + 960);  // beyond the right edge
    EXPECT_EQ(probe.ScrollBar()->value(), probe.PageSize());
    EXPECT_EQ(probe.PlayCursorX(), 0);
    Form->ShowPlayPosition(100);  // left of the range: scrolls back
    // Position 100 set the cursor to 100/20 = 5, the value checked below.
    EXPECT_EQ(probe.ScrollBar()->value(), 0);
    IO.Playing = false;
    Form->ShowPlayPosition(2000);
    EXPECT_EQ(probe.PlayCursorX(), 5);  // unchanged: nothing plays
}

TEST_F(Messages, DeviceChangeReplacesInstrumentsOfOtherDevices)
{
    // The instrument on device 3 is replaced by one on the current device with its Patch and
    // Channel copied, and the old instrument is deleted once. The instrument already on the
    // current device is kept, and the view takes the new device ID.
    int deleted = 0;
    auto* foreign = new FakeInstrument(3);
    foreign->Attributes[QStringLiteral("Patch")] = 41;
    foreign->Attributes[QStringLiteral("Channel")] = 2;
    foreign->Deleted = &deleted;
    T1->Parms->Instrument = foreign;
    auto* own = new FakeInstrument(IO.CurrentDevice);
    T3->Parms->Instrument = own;
    kvSendMessage(Form, WM_DEVICECHANGE, 0, 0);
    auto* replaced = static_cast<FakeInstrument*>(T1->Parms->Instrument);
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(replaced->Device, IO.CurrentDevice);
    EXPECT_EQ(replaced->Attributes, (std::map<QString, int>{{QStringLiteral("Channel"), 2},
                                                            {QStringLiteral("Patch"), 41}}));
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(T3->Parms->Instrument, own);
    EXPECT_EQ(Form->GetDeviceID(), IO.CurrentDevice);
}

}  // namespace
