// The view's tree and time line with the real kinds, the real undo buffer
// and the real engine: the popup's progression and preset items on a chord
// track and a note track, a preset loaded while a real-time run composes,
// the composition's sections edited with the mouse on the root row, the
// time line scrolling while a drag stays at its edge, a track dragged from
// one composition's view onto a row of another's, the moved row staying the
// selected one after every kind of move, Ctrl+Up and Ctrl+Down while a
// row's name is typed, and a track's row naming the instrument chosen in
// its Instrument window.
#include "programfixture.h"

#include <QComboBox>
#include <QLabel>
#include <QScreen>
#include <QTableView>
#include <QTimer>

#include "abstrdbconnect.h"
#include "chordevent.h"

#include "kvdrag.h"

namespace {

// The row pressed and dragged with the mouse; the window system drops it on
// the middle of the target row, in the same tree or another view's.
void dragRow(QTreeWidget* tree, QTreeWidgetItem* dragged, QTreeWidget* onto, QTreeWidgetItem* target)
{
    const TDragRunner previous = kvSetDragRunner([&](QWidget*, QMimeData* data) {
        QWidget* viewport = onto->viewport();
        onto->scrollToItem(target);
        const QPoint at = onto->visualItemRect(target).center();
        QDragEnterEvent enter(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDropEvent drop(QPointF(at), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        return drop.isAccepted() ? Qt::MoveAction : Qt::IgnoreAction;
    });
    tree->scrollToItem(dragged);
    const QPoint from = tree->visualItemRect(dragged).center();
    QTest::mousePress(tree->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(0, 40)), tree->viewport()->mapToGlobal(QPointF(from)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &move);
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, Qt::NoModifier, from + QPoint(0, 40));
    kvSetDragRunner(previous);
    QCoreApplication::processEvents();
}

class ViewTree : public ChordRow {
protected:
    // The popup of the row, as a right click brings it up: whether the item
    // is there to be seen.
    bool Shown(const char* row, const char* caption)
    {
        QMenu* popup = rightClickRow(View, QString::fromLatin1(row));
        EXPECT_NE(popup, nullptr) << row;
        if (!popup)
            return false;
        QAction* item = itemOf(popup, QLatin1String(caption));
        popup->hide();
        EXPECT_NE(item, nullptr) << caption;
        return item && item->isVisible();
    }
    // The view's command of the popup of the row, triggered as a click on it does.
    void Command(const char* row, const char* caption)
    {
        QMenu* popup = rightClickRow(View, QString::fromLatin1(row));
        ASSERT_NE(popup, nullptr) << row;
        QAction* item = itemOf(popup, QLatin1String(caption));
        popup->hide();
        ASSERT_NE(item, nullptr) << caption;
        item->trigger();
        QCoreApplication::processEvents();
    }
};

TEST_F(ViewTree, ThePopupOffersProgressionsOnAChordTrackAndPresetsElsewhere)
{
    struct Case {
        const char* row;
        bool progressions;
    } cases[] = {{"Chord Progression", true}, {"Track 2", false}};
    for (const Case& c : cases) {
        for (const char* item : {"Load Progression...", "Append Progression...", "Save Progression..."})
            EXPECT_EQ(Shown(c.row, item), c.progressions) << c.row << ": " << item;
        for (const char* item : {"Load Preset...", "Save Preset..."})
            EXPECT_EQ(Shown(c.row, item), !c.progressions) << c.row << ": " << item;
    }
}

// A progression stored in the repository, chosen in its window with the
// mouse: the chord track takes its chords, and its row the stored name.
TEST_F(ViewTree, AProgressionChosenInTheRepositoryReplacesTheChordTrackAndItsName)
{
    TAbstrDBConnect* db = Factory->GetDataDBConnection();
    ASSERT_NE(db, nullptr);
    TChordEventList stored;
    for (int i = 0; i < 2; ++i) {
        TCEChordEvent fields;
        fields.Time = 960 * i;
        fields.Duration = 960;
        fields.ChordID = 3 + i;
        stored.push_back(kvNewChordEvent(fields, QString::fromLatin1(i ? "V" : "I")));
    }
    // Stored as "Save Progression..." stores it: under the track's name.
    Chords->GetOwner()->SetName(QStringLiteral("Cadence"));
    Sink.OnModal = [](QDialog* dialog) {
        dialog->accept();
        return dialog->result();
    };
    const int id = db->SaveProgression(Factory, Chords, &stored, QString());
    for (TCEChordEvent* chord : stored)
        kvFreeEvent(chord);
    ASSERT_GT(id, 0) << Sink.Messages.join(" | ").toStdString();
    Chords->GetOwner()->SetName(QStringLiteral("Chord Progression"));

    QStringList listed;
    Sink.OnModal = [&](QDialog* dialog) {
        dialog->show();
        auto* list = dialog->findChild<QTableView*>();
        if (!list)
            return int(QDialog::Rejected);
        for (int row = 0; row < list->model()->rowCount(); ++row)
            listed << list->model()->index(row, 1).data().toString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 1)).center());
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
            if (button->text() == QLatin1String("Ok"))
                QTest::mouseClick(button, Qt::LeftButton);
        return dialog->result();
    };
    Command("Chord Progression", "Load Progression...");
    EXPECT_EQ(listed, QStringList{QStringLiteral("Cadence")});
    EXPECT_NE(RowNamed(QStringLiteral("Cadence")), nullptr);
    EXPECT_EQ(RowNamed(QStringLiteral("Chord Progression")), nullptr);
    EXPECT_EQ(Chords->GetOwner()->GetName(), QStringLiteral("Cadence"));
    EXPECT_EQ(Spans(), (std::vector<std::pair<int, int>>{{0, 960}, {960, 960}}));
    TMEventVector held;
    Chords->CopyTMEventRange(held, 0, INT_MAX);
    std::vector<int> ids;
    for (TMEvent* e : held) {
        ids.push_back(static_cast<TCEChordEvent*>(e)->ChordID);
        kvFreeEvent(e);
    }
    EXPECT_EQ(ids, (std::vector<int>{3, 4}));
    EXPECT_TRUE(Sink.Messages.isEmpty()) << Sink.Messages.join(" | ").toStdString();
    Sink.OnModal = nullptr;
}

// A preset replaces a track's notes, which a real-time run writes: the run
// stops first, and the track takes the preset's block and name.
TEST_F(ViewTree, APresetLoadedWhileARealTimeRunComposesStopsTheRunFirst)
{
    Sink.OnModal = [](QDialog* dialog) {
        dialog->accept();
        return dialog->result();
    };
    Command("Track 1", "Save Preset...");
    ASSERT_TRUE(Sink.Messages.isEmpty()) << Sink.Messages.join(" | ").toStdString();

    Action("RealTime")->trigger();
    ASSERT_TRUE(Action("RealTime")->isChecked());
    const int doneBefore = Count(WM_COMPOSEDONE);
    Action("Compose")->trigger();
    // The run waits for the play clock, which nobody steps: it composes on.
    QTest::qWait(50);
    ASSERT_EQ(Count(WM_COMPOSEDONE), doneBefore);
    Command("Track 2", "Load Preset...");
    EXPECT_TRUE(WaitForDone(doneBefore));
    EXPECT_EQ(Tracks[1]->GetOwner()->GetName(), QStringLiteral("Track 1"));
    EXPECT_NE(RowNamed(QStringLiteral("Track 1")), RowNamed(QStringLiteral("Track 2")));
    EXPECT_EQ(RowNamed(QStringLiteral("Track 2")), nullptr);
    Sink.OnModal = nullptr;
}

// The composition's sections on the root row, edited with the mouse.
class SectionRow : public LostWork {
protected:
    void SetUp() override
    {
        LostWork::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Sections = Root->GetParameters();
        ASSERT_NE(Sections, nullptr);
        ASSERT_GT(Sections->GetTMEPropertyCount(), 0);
        ClickRow(Tree()->topLevelItem(0));
    }
    int RowY() { return Tree()->visualItemRect(Tree()->topLevelItem(0)).center().y(); }
    void Mouse(QEvent::Type type, int x, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
               Qt::MouseButtons held = Qt::LeftButton)
    {
        const QPoint at(x, RowY());
        QWidget* line = TimeLine();
        QMouseEvent e(type, at, line->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : held, modifiers);
        QApplication::sendEvent(line, &e);
    }
    void Click(int x)
    {
        Mouse(QEvent::MouseButtonPress, x);
        Mouse(QEvent::MouseButtonRelease, x);
    }
    void Drag(int from, int to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        Mouse(QEvent::MouseButtonPress, from);
        Mouse(QEvent::MouseMove, to, modifiers);
        Mouse(QEvent::MouseButtonRelease, to, modifiers);
    }
    std::vector<std::pair<int, int>> Spans()
    {
        // The composition hands out no enumerator: its sections are found
        // by time, on the grid the test draws on.
        std::vector<std::pair<int, int>> spans;
        for (int t = 0; t < 9600; t += 20) {
            const TMEvent* e = Sections->FindTMEvent(t, false);
            if (e && (spans.empty() || spans.back() != std::make_pair(e->Time, e->Duration)))
                spans.emplace_back(e->Time, e->Duration);
        }
        return spans;
    }
    QString CursorText()
    {
        for (QLabel* label : View->findChildren<QLabel*>())
            if (label->toolTip() == QLatin1String("Cursor position"))
                return label->text();
        return {};
    }
    TAbstrParameters* Sections = nullptr;
};

using SpanList = std::vector<std::pair<int, int>>;

TEST_F(SectionRow, SectionsAreDrawnMovedPackedAndDeletedOnTheGrid)
{
    // 20 ticks per pixel, the grid 240: pixel 37 is 720.
    Click(37);
    EXPECT_EQ(View->GetCursorTime(), 720);
    EXPECT_EQ(CursorText(), QStringLiteral("    1:04:000"));

    Drag(0, 5);  // 100 ticks: less than the grid
    EXPECT_EQ(Spans(), SpanList{});
    Drag(0, 25);  // 500 ticks: the end snaps to 480
    EXPECT_EQ(Spans(), (SpanList{{0, 480}}));
    Drag(48, 73);  // a second one at 960
    EXPECT_EQ(Spans(), (SpanList{{0, 480}, {960, 480}}));

    // Ten pixels or less move nothing; more move the section.
    Click(55);
    Drag(55, 65);
    EXPECT_EQ(Spans(), (SpanList{{0, 480}, {960, 480}}));
    Drag(55, 79);
    EXPECT_EQ(Spans(), (SpanList{{0, 480}, {1440, 480}}));

    // With Ctrl held the later sections move along with the first.
    Click(10);
    Drag(10, 34, Qt::ControlModifier);
    EXPECT_EQ(Spans(), (SpanList{{480, 480}, {960, 480}}));  // packed behind the moved one

    // The quantise button steps the grid; from 60 it gives 45, which its
    // menu does not show, and on to the finest, 20.
    QToolButton* quantise = nullptr;
    for (QToolButton* b : View->findChildren<QToolButton*>())
        if (b->toolTip() == QLatin1String("Event Time Quantisation"))
            quantise = b;
    ASSERT_NE(quantise, nullptr);
    const auto step = [&] { QTest::mouseClick(quantise, Qt::LeftButton, Qt::NoModifier, QPoint(8, quantise->height() / 2)); };
    for (int i = 0; i < 6; ++i)
        step();
    Click(3);
    EXPECT_EQ(View->GetCursorTime(), 60);
    step();
    Click(3);
    EXPECT_EQ(View->GetCursorTime(), 45);
    for (int i = 0; i < 3; ++i)
        step();
    Click(3);
    EXPECT_EQ(View->GetCursorTime(), 60);  // the grid is 20 now

    // The right edge dragged back to 20 ticks or less deletes the section.
    Click(30);
    TimeLine()->repaint();  // the selected section's frame is drawn
    Mouse(QEvent::MouseMove, 44, Qt::NoModifier, Qt::NoButton);  // just inside its right edge: the resize state
    Mouse(QEvent::MouseButtonPress, 44);
    Mouse(QEvent::MouseMove, 25);  // 500: 20 ticks after the start
    Mouse(QEvent::MouseButtonRelease, 25);
    EXPECT_EQ(Spans(), (SpanList{{960, 480}}));
}

// The undo buffer keeps a chord track's events as they were when an event
// was first selected: selecting A, then B and dragging B, Undo gives back
// the events of before B was touched.
TEST_F(ViewTree, UndoRestoresTheEventsOfBeforeTheLastSelectedEventWasTouched)
{
    Draw(0, 960);
    Draw(960, 1920);
    ASSERT_EQ(Spans(), (std::vector<std::pair<int, int>>{{0, 960}, {960, 960}}));
    Mouse(QEvent::MouseButtonPress, 480);  // A
    Mouse(QEvent::MouseMove, 720);
    Mouse(QEvent::MouseButtonRelease, 720);
    const auto afterA = Spans();
    ASSERT_NE(afterA, (std::vector<std::pair<int, int>>{{0, 960}, {960, 960}}));
    Mouse(QEvent::MouseButtonPress, 1680);  // B
    Mouse(QEvent::MouseMove, 2400);
    Mouse(QEvent::MouseButtonRelease, 2400);
    ASSERT_NE(Spans(), afterA);
    ASSERT_EQ(Factory->GetUndoBuffer()->Undo(Root), 1);
    Mouse(QEvent::MouseButtonPress, 6000);  // lets go of the freed selection
    Mouse(QEvent::MouseButtonRelease, 6000);
    EXPECT_EQ(Spans(), afterA);
}

// A section moved, then one resized, with the mouse: Edit ▸ Undo, chosen in
// the opened menu, puts each back in one step.
TEST_F(SectionRow, ASectionMovedOrResizedIsBackAfterEditUndo)
{
    QMenu* edit = Form->findChild<QMenu*>(QStringLiteral("EditMenu"));
    ASSERT_NE(edit, nullptr);
    QAction* undo = itemOf(edit, QStringLiteral("Undo"));
    ASSERT_NE(undo, nullptr);
    const auto chooseUndo = [&] {
        QApplication::setActiveWindow(Form.get());
        QMenuBar* bar = Form->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(edit->menuAction()).center());
        ASSERT_TRUE(WaitFor([&] { return edit->isVisible(); }));
        ASSERT_TRUE(undo->isEnabled()) << "Undo is grey";
        QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, edit->actionGeometry(undo).center());
        QCoreApplication::processEvents();
    };

    Drag(0, 25);   // a section at 0, 480 long
    Drag(48, 73);  // one at 960
    Click(200);    // lets go of the new one
    ASSERT_EQ(Spans(), (SpanList{{0, 480}, {960, 480}}));
    Drag(55, 79);  // the second moves to 1440
    ASSERT_EQ(Spans(), (SpanList{{0, 480}, {1440, 480}}));
    chooseUndo();
    EXPECT_EQ(Spans(), (SpanList{{0, 480}, {960, 480}}));

    // Its right edge dragged from 1440 to 1680.
    Click(200);
    Click(55);
    TimeLine()->repaint();  // the selected section's frame is drawn
    Mouse(QEvent::MouseMove, 67, Qt::NoModifier, Qt::NoButton);  // just inside its right edge
    Mouse(QEvent::MouseButtonPress, 67);
    Mouse(QEvent::MouseMove, 84);
    Mouse(QEvent::MouseButtonRelease, 84);
    ASSERT_EQ(Spans(), (SpanList{{0, 480}, {960, 720}}));
    chooseUndo();
    EXPECT_EQ(Spans(), (SpanList{{0, 480}, {960, 480}}));
    EXPECT_TRUE(Sink.Messages.isEmpty()) << Sink.Messages.join(" | ").toStdString();
}

// While the quantise menu is open the button shows its picture greyed; the
// chosen grid's picture comes back when it closes.
TEST_F(SectionRow, TheQuantiseButtonLooksUndecidedWhileItsMenuIsOpen)
{
    QToolButton* quantise = nullptr;
    for (QToolButton* b : View->findChildren<QToolButton*>())
        if (b->toolTip() == QLatin1String("Event Time Quantisation"))
            quantise = b;
    ASSERT_NE(quantise, nullptr);
    const auto picture = [&] { return quantise->icon().pixmap(quantise->iconSize()).toImage(); };
    const QImage chosen = picture();
    QImage whileOpen;
    bool opened = false;
    QTimer::singleShot(0, [&] {
        opened = quantise->menu()->isVisible();
        whileOpen = picture();
        quantise->menu()->close();
    });
    // The arrow beside the button opens the menu.
    QTest::mouseClick(quantise, Qt::LeftButton, Qt::NoModifier, QPoint(quantise->width() - 4, quantise->height() / 2));
    QCoreApplication::processEvents();
    ASSERT_TRUE(opened) << "the menu did not open";
    EXPECT_NE(whileOpen, chosen);
    EXPECT_EQ(picture(), chosen);
}

TEST_F(SectionRow, DraggingAtTheEdgeScrollsFartherEachStep)
{
    QWidget* line = TimeLine();
    QScrollBar* bar = nullptr;
    for (QScrollBar* b : View->findChildren<QScrollBar*>())
        if (b->parentWidget() == line->parentWidget())
            bar = b;
    ASSERT_NE(bar, nullptr);
    Root->SetAttributeValue(QStringLiteral("Length"), 960 * 400);
    View->RebuildView();
    const auto zoom = [this](const char* caption, int times) {
        for (QAction* a : View->findChildren<QAction*>())
            if (a->text() == QLatin1String(caption))
                for (int i = 0; i < times; ++i)
                    a->trigger();
    };
    struct Case {
        const char* name;
        int zoomIns, zoomOuts;  // from 20.0 ticks per pixel
        int steps[3];
    } cases[] = {
        {"20.0 ticks per pixel", 0, 0, {96, 192, 384}},
        {"40.0 ticks per pixel", 0, 1, {48, 96, 192}},
        {"1.25 ticks per pixel", 4, 0, {1536, 3072, 6144}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zoom("Zoom In", c.zoomIns);
        zoom("Zoom Out", c.zoomOuts);
        bar->setValue(0);
        Mouse(QEvent::MouseButtonPress, 40);
        for (int step : c.steps) {
            const int before = bar->value();
            Mouse(QEvent::MouseMove, line->width() - 5);
            // One scroll per move, 300 ms after it: a loaded machine may
            // take longer.
            QTest::qWaitFor([&] { return bar->value() != before; }, 10000);
            EXPECT_EQ(bar->value() - before, step);
        }
        Mouse(QEvent::MouseButtonRelease, line->width() - 5);
        zoom("Zoom Out", c.zoomIns);
        zoom("Zoom In", c.zoomOuts);
    }
}

// Two compositions' views; a track of the second dragged with the mouse
// onto a track row of the first lands before it and leaves the second.
TEST_F(LostWork, ATrackDraggedFromAnotherCompositionsViewLandsBeforeTheRowDroppedOn)
{
    QTest::mouseClick(ToolButton("NewCompBtn"), Qt::LeftButton);
    QCoreApplication::processEvents();
    TAbstrMusicForm* other = OpenedView();
    ASSERT_NE(other, nullptr) << Sink.Messages.join(" | ").toStdString();
    TAbstrMusicObject* otherRoot = other->GetRootObject();
    auto* otherTree = other->findChild<QTreeWidget*>();
    QTreeWidgetItem* dragged = rowNamed(otherTree, QStringLiteral("Track 3"));
    ASSERT_NE(dragged, nullptr);
    TAbstrMusicObject* moved = nullptr;
    std::vector<TAbstrMusicObject*> all;
    otherRoot->CollectObjects(all);
    for (TAbstrMusicObject* obj : all)
        if (obj->GetName() == QLatin1String("Track 3"))
            moved = obj;
    ASSERT_NE(moved, nullptr);

    // The drag ends over the first view's "Track 5": the window system
    // delivers the drop there.
    QTreeWidgetItem* target = RowNamed(QStringLiteral("Track 5"));
    ASSERT_NE(target, nullptr);
    dragRow(otherTree, dragged, Tree(), target);

    EXPECT_EQ(moved->GetParent(), Root);
    EXPECT_EQ(RowNames().indexOf(QStringLiteral("Track 3"), RowNames().indexOf(QStringLiteral("Track 4")) + 1),
              RowNames().indexOf(QStringLiteral("Track 5")) - 1);
    EXPECT_EQ(rowNamed(otherTree, QStringLiteral("Track 3")), nullptr);
    std::vector<TAbstrMusicObject*> left;
    otherRoot->CollectObjects(left);
    EXPECT_EQ(std::count(left.begin(), left.end(), moved), 0);
    for (TAbstrMusicForm* view : Views()) {
        std::vector<TAbstrMusicObject*> objects;
        view->GetRootObject()->CollectObjects(objects);
        auto* tree = view->findChild<QTreeWidget*>();
        int rows = 0;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            ++rows;
        EXPECT_EQ(size_t(rows), objects.size());
    }
    EXPECT_EQ(View->GetSelectedObject(), moved);
}

}  // namespace

namespace {

// The default composition with a layer group inserted before Track 3: rows
// moved with the keys and the mouse, each move read in the objects, in the
// rows and in the row the user sees selected.
class MovedRows : public LostWork {
protected:
    void SetUp() override
    {
        LostWork::SetUp();
        if (HasFatalFailure())
            return;
        ClickRow("Track 3");
        Sink.OnModal = ChooseKind(QStringLiteral("Basic Layers Group"));
        QTest::keyClick(Tree(), Qt::Key_Insert);
        Sink.OnModal = nullptr;
        QCoreApplication::processEvents();
        QTreeWidgetItem* group = Tree()->currentItem();
        ASSERT_NE(group, nullptr);
        Group = ObjectNamed(group->text(0));
        ASSERT_NE(Group, nullptr);
        ASSERT_TRUE(Group->IsContainer());
        ASSERT_EQ(Objects().toStdString(), "1 2 G[] 3 4 5 6 7 8");
    }
    TAbstrMusicObject* ObjectNamed(const QString& name)
    {
        std::vector<TAbstrMusicObject*> all;
        Root->CollectObjects(all);
        for (TAbstrMusicObject* obj : all)
            if (obj->GetName() == name)
                return obj;
        return nullptr;
    }
    // "Track 5" is 5, the group G.
    QString Short(TAbstrMusicObject* obj) const
    {
        return obj == Group ? QStringLiteral("G") : QString(obj->GetName()).remove(QStringLiteral("Track "));
    }
    QString Short(QTreeWidgetItem* row) const
    {
        return row->text(0) == Group->GetName() ? QStringLiteral("G") : row->text(0).remove(QStringLiteral("Track "));
    }
    // The root's subtree in the objects, "1 2 G[3] 4 ..."; and in the rows.
    QString Objects(TAbstrMusicObject* parent = nullptr)
    {
        parent = parent ? parent : Root;
        std::vector<TAbstrMusicObject*> all;
        parent->CollectObjects(all);
        QStringList parts;
        for (TAbstrMusicObject* obj : all)
            if (obj->GetParent() == parent)
                parts << Short(obj) + (obj->IsContainer() ? QLatin1Char('[') + Objects(obj) + QLatin1Char(']') : QString());
        return parts.join(QLatin1Char(' '));
    }
    QString Rows(QTreeWidgetItem* parent = nullptr)
    {
        parent = parent ? parent : Tree()->topLevelItem(0);
        QStringList parts;
        for (int i = 0; i < parent->childCount(); ++i) {
            QTreeWidgetItem* row = parent->child(i);
            const bool container = row->text(0) == Group->GetName();
            parts << Short(row) + (container ? QLatin1Char('[') + Rows(row) + QLatin1Char(']') : QString());
        }
        return parts.join(QLatin1Char(' '));
    }
    QString Selected()
    {
        const QList<QTreeWidgetItem*> rows = Tree()->selectedItems();
        QStringList names;
        for (QTreeWidgetItem* row : rows)
            names << Short(row);
        return names.join(QLatin1Char(' '));
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        QApplication::setActiveWindow(Form.get());
        QTest::keyClick(Tree(), key, modifiers);
        QCoreApplication::processEvents();
    }
    QTreeWidgetItem* RowOf(const char* shortName)
    {
        const QString name = QLatin1String(shortName);
        return RowNamed(name == QLatin1String("G") ? Group->GetName() : QStringLiteral("Track ") + name);
    }
    // The row dragged with the mouse onto the target row.
    void Drag(const char* row, const char* onto)
    {
        QTreeWidgetItem* dragged = RowOf(row);
        QTreeWidgetItem* target = RowOf(onto);
        ASSERT_TRUE(dragged && target);
        dragRow(Tree(), dragged, Tree(), target);
    }

    TAbstrMusicObject* Group = nullptr;
};

}  // namespace

// Every kind of move leaves the moved object's row the selected one, so the
// next Ctrl+D, Ctrl+U or drag acts on the row the user sees: the steps that
// click no row go on with the row the step before left selected.
TEST_F(MovedRows, TheMovedRowStaysSelectedAfterEveryKindOfMove)
{
    enum Action { Up, Down, DragOnto };
    struct Case {
        const char* name;
        const char* click;  // null: the row left selected; tracks by number, G the group
        Action action;
        const char* onto;   // the drop's row
        const char* moved;
        const char* tree;   // the root's subtree after the move
    };
    const Case cases[] = {
        {"down into the container below", "2", Down, nullptr, "2", "1 G[2] 3 4 5 6 7 8"},
        {"down out of the container", nullptr, Down, nullptr, "2", "1 G[] 2 3 4 5 6 7 8"},
        {"up into the container above", nullptr, Up, nullptr, "2", "1 G[2] 3 4 5 6 7 8"},
        {"up out of the container", nullptr, Up, nullptr, "2", "1 2 G[] 3 4 5 6 7 8"},
        {"up past a track", nullptr, Up, nullptr, "2", "2 1 G[] 3 4 5 6 7 8"},
        {"up from the first row to the end", nullptr, Up, nullptr, "2", "1 G[] 3 4 5 6 7 8 2"},
        {"down from the last row to the head", nullptr, Down, nullptr, "2", "2 1 G[] 3 4 5 6 7 8"},
        {"down past a track", nullptr, Down, nullptr, "2", "1 2 G[] 3 4 5 6 7 8"},
        {"the container down", "G", Down, nullptr, "G", "1 2 3 G[] 4 5 6 7 8"},
        {"the container down again", nullptr, Down, nullptr, "G", "1 2 3 4 G[] 5 6 7 8"},
        {"dragged onto a track", "8", DragOnto, "1", "8", "8 1 2 3 4 G[] 5 6 7"},
        {"down after the drag", nullptr, Down, nullptr, "8", "1 8 2 3 4 G[] 5 6 7"},
        {"dragged onto the container", "7", DragOnto, "G", "7", "1 8 2 3 4 G[7] 5 6"},
        {"up after the drag", nullptr, Up, nullptr, "7", "1 8 2 3 4 7 G[] 5 6"},
        {"the last row down to the head", "6", Down, nullptr, "6", "6 1 8 2 3 4 7 G[] 5"},
    };
    for (const Case& c : cases) {
        if (c.click)
            ClickRow(RowOf(c.click));
        if (c.action == DragOnto)
            Drag(c.click, c.onto);
        else
            Key(c.action == Up ? Qt::Key_Up : Qt::Key_Down);
        EXPECT_EQ(Objects().toStdString(), c.tree) << c.name;
        EXPECT_EQ(Rows().toStdString(), c.tree) << c.name << ": the rows";
        EXPECT_EQ(Selected().toStdString(), c.moved) << c.name;
        ASSERT_NE(Tree()->currentItem(), nullptr) << c.name;
        EXPECT_EQ(Short(Tree()->currentItem()).toStdString(), c.moved) << c.name;
        EXPECT_EQ(Short(View->GetSelectedObject()).toStdString(), c.moved) << c.name;
    }
    // Out of the container from the last row: to the end of its parent.
    ClickRow("Track 5");
    Drag("5", "G");
    ASSERT_EQ(Objects().toStdString(), "6 1 8 2 3 4 7 G[5]");
    Key(Qt::Key_Down);
    EXPECT_EQ(Objects().toStdString(), "6 1 8 2 3 4 7 G[] 5");
    EXPECT_EQ(Rows().toStdString(), "6 1 8 2 3 4 7 G[] 5");
    EXPECT_EQ(Selected().toStdString(), "5");

    // The next Delete asks about the row the user sees selected.
    Key(Qt::Key_Down);
    ASSERT_EQ(Selected().toStdString(), "5");
    Sink.Answer = 1;  // "Cancel"
    Key(Qt::Key_Delete);
    EXPECT_EQ(Sink.Questions, QStringList{QStringLiteral("Confirm DELETE Track 5")});
}

// While a row's name is typed, Ctrl+Up and Ctrl+Down move the row, with the
// name typed so far; Ctrl+Delete belongs to the name.
TEST_F(LostWork, CtrlUpAndCtrlDownMoveARowWhoseNameIsBeingTyped)
{
    struct Case {
        const char* name;
        Qt::Key key;
        const char* typed;
        int place;  // among the root's rows after the key
    };
    const Case cases[] = {
        {"Ctrl+Up", Qt::Key_Up, "Bass", 2},
        {"Ctrl+Down", Qt::Key_Down, "Low Bass", 3},
    };
    // The box the name is typed in; a closed one goes with the next events.
    auto nameBox = [&]() -> QLineEdit* {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QLineEdit* box : Tree()->viewport()->findChildren<QLineEdit*>())
            if (box->isVisible())
                return box;
        return nullptr;
    };
    ClickRow("Track 3");
    for (const Case& c : cases) {
        ViewCommand("Rename")->trigger();
        QLineEdit* editor = nameBox();
        ASSERT_NE(editor, nullptr) << c.name;
        editor->selectAll();
        QTest::keyClicks(editor, c.typed);
        MarkSaved();
        QTest::keyClick(editor, c.key, Qt::ControlModifier);
        QCoreApplication::processEvents();
        QTreeWidgetItem* root = Tree()->topLevelItem(0);
        ASSERT_GT(root->childCount(), c.place) << c.name;
        QTreeWidgetItem* row = root->child(c.place - 1);
        EXPECT_EQ(row->text(0).toStdString(), c.typed) << c.name;
        EXPECT_EQ(View->GetSelectedObject()->GetName().toStdString(), c.typed) << c.name;
        EXPECT_EQ(Tree()->selectedItems(), QList<QTreeWidgetItem*>{row}) << c.name;
        EXPECT_EQ(nameBox(), nullptr) << c.name << ": the name is no longer being typed";
        EXPECT_TRUE(Changed()) << c.name;
    }

    // Ctrl+Delete deletes a word of the name, never the row.
    ViewCommand("Rename")->trigger();
    QLineEdit* editor = nameBox();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Home);
    QTest::keyClick(editor, Qt::Key_Delete, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Sink.Questions.isEmpty());
    EXPECT_NE(RowNamed(QStringLiteral("Low Bass")), nullptr);
    EXPECT_NE(editor->text(), QStringLiteral("Low Bass"));
    QTest::keyClick(editor, Qt::Key_Escape);
}

// The track's row names its instrument ("channel : patch"): a patch chosen
// with the keys in the Instrument window, a channel under it and "Clear
// Patch" each show on the row at once, with no other click, as a full
// repaint of the rows draws it.
TEST_F(LostWork, ATracksRowShowsTheNameChosenInItsInstrumentWindowAtOnce)
{
    QTreeWidgetItem* row = RowNamed(QStringLiteral("Track 1"));
    ASSERT_NE(row, nullptr);
    TAbstrInstrument* instrument = Tracks[0]->GetInstrument();
    ASSERT_NE(instrument, nullptr);
    // What the main window's screen shows of the row's title: the part of
    // the time line's row band where the name is written.
    const auto shown = [&] {
        const QRect band = Tree()->visualItemRect(row);
        const QPoint at = TimeLine()->mapTo(Form.get(), QPoint(0, band.top() + 1));
        return Form->screen()->grabWindow(Form->winId(), at.x(), at.y(), 150, band.height() - 2).toImage();
    };
    const auto settle = [] {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    };

    PopupCommand(View, "Track 1", "Instrument...");
    QWidget* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QLatin1String("Midi: Track 1"))
            window = w;
    ASSERT_NE(window, nullptr);
    QComboBox* patch = nullptr;
    QComboBox* channel = nullptr;
    for (QComboBox* box : window->findChildren<QComboBox*>()) {
        if (box->toolTip() == QLatin1String("MIDI Patch"))
            patch = box;
        if (box->toolTip() == QLatin1String("MIDI Channel"))
            channel = box;
    }
    ASSERT_TRUE(patch && channel);
    ASSERT_GE(patch->currentIndex(), 0) << "the track has a patch";

    const auto keyOn = [](QComboBox* box) {
        return [box] {
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Down);
        };
    };
    struct Step {
        const char* Name;
        std::function<void()> Do;
    };
    const Step steps[] = {
        {"the next patch", keyOn(patch)},
        {"the next channel", keyOn(channel)},
        {"Clear Patch", [window] { QTest::mouseClick(buttonOf(window, "Clear Patch"), Qt::LeftButton); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Name);
        settle();
        const QImage before = shown();
        ASSERT_FALSE(before.isNull());
        const QString name = instrument->GetName();
        step.Do();
        ASSERT_NE(instrument->GetName(), name);
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown() != before; }, 3000)) << "the row still shows the old name";
        settle();
        const QImage now = shown();
        Tree()->viewport()->repaint();
        settle();
        EXPECT_TRUE(now == shown()) << "the row as a full repaint draws it";
    }
    QTest::mouseClick(buttonOf(window, "Ok"), Qt::LeftButton);
    QCoreApplication::processEvents();
}
