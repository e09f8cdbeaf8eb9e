// Events moved with the mouse on their time line row in the program. While
// the mouse moves only the event's frame follows it; the release applies
// the drag once, to the event as it was at the press, so the path the mouse
// took does not count and one Undo takes the drag back.
// The meters, and the kinds that mend overlaps as the meters do (held
// notes, fixed voicings): a plain drag cuts the moved event and the ones
// after it where the next starts, and the event it lands on where the moved
// one starts; a Ctrl-drag packs the later events behind the moved one and
// cuts each earlier event that overlaps against the nearest later event it
// clears, never below 120 ticks.
#include "kvtestpaths.h"
#include "programfixture.h"

#include <QAbstractButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyleOptionSpinBox>

#include "attackgridview.h"
#include "blockbytes.h"
#include "loopeditor.h"

#include "newobfrm.h"
#include "quantisegrids.h"
#include "palette.h"
#include "typeid.h"

namespace {

using SpanList = std::vector<std::pair<int, int>>;

// The Rhythm editor's grid: a click on the last column's first cell
// changes the pattern.
void clickLastGridColumn(QWidget* editor)
{
    auto* grid = editor->findChild<TAttackGridView*>(QStringLiteral("StringGrid"));
    ASSERT_NE(grid, nullptr);
    const std::vector<int16_t> before = grid->Pattern();
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->CellRect(0, grid->Grid().Columns() - 1).center());
    EXPECT_NE(grid->Pattern(), before);
}

// A time line row whose events the mouse draws and drags.
class RowDrag : public LostWork {
protected:
    // The kind's palette button clicked with the composition's row selected:
    // a new object under the root, selected in the view.
    void Insert(int id)
    {
        ClickRow(Tree()->topLevelItem(0));
        auto* palette = Form->findChild<TAlgorithmPalette*>();
        QToolButton* button = palette ? palette->ButtonOf(id) : nullptr;
        ASSERT_NE(button, nullptr) << kvTypeIdText(id).toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
        TakeSelectedRow();
    }
    // The view's selected row becomes the one the mouse works on.
    void TakeSelectedRow()
    {
        Row = Tree()->currentItem();
        ASSERT_NE(Row, nullptr);
        TAbstrMusicObject* inserted = View->GetSelectedObject();
        ASSERT_NE(inserted, nullptr);
        ASSERT_NE(inserted, Root);
        Parms = inserted->GetParameters();
        ASSERT_NE(Parms, nullptr);
    }
    // `onTick`: the first pixel at or after the tick, which lands on a tick
    // that the pixels do not divide, as the time under the mouse is
    // rounded down.
    void Mouse(QEvent::Type type, int time, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool onTick = false)
    {
        int x = TimeLineX(time, In, 0);
        if (onTick) {
            TTimelineInfo info;
            (In ? In : View)->GetTimelineInfo(info);
            const int perPixel = std::max(1, info.TicksPerPixel);
            x = (time - info.LeftTime + perPixel - 1) / perPixel;
        }
        MouseOnRow(Row, type, x, Qt::LeftButton, modifiers, In, false);
        QCoreApplication::processEvents();
    }
    // The fixed voicing opens its editor window on a new event; the user
    // closes it again.
    void CloseEditorWindows()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != Form.get() && !qobject_cast<QMenu*>(w))
                w->close();
        QCoreApplication::processEvents();
    }

    QTreeWidgetItem* Row = nullptr;
    TAbstrParameters* Parms = nullptr;
    TAbstrMusicForm* In = nullptr;  // the view of the row; null: the first one
};

class MeterDrag : public RowDrag {
protected:
    void SetUp() override
    {
        RowDrag::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The finest grid, 20 ticks, so that the Part's odd times can be
        // drawn: ten steps of the quantise button from 240.
        QToolButton* quantise = nullptr;
        for (QToolButton* b : View->findChildren<QToolButton*>())
            if (b->toolTip() == QLatin1String("Event Time Quantisation"))
                quantise = b;
        ASSERT_NE(quantise, nullptr);
        for (int i = 0; i < 10; ++i)
            QTest::mouseClick(quantise, Qt::LeftButton, Qt::NoModifier, QPoint(8, quantise->height() / 2));
    }

    // A press at `from`, the mouse moved to `to` and let go there: over
    // empty space this draws a new event, over an event it moves it.
    void Drag(int from, int to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        Mouse(QEvent::MouseButtonPress, from);
        Mouse(QEvent::MouseMove, to, modifiers);
        Mouse(QEvent::MouseButtonRelease, to, modifiers);
        CloseEditorWindows();
    }
    SpanList Spans()
    {
        SpanList spans;
        std::unique_ptr<TMEIterator> it(Parms->GetTMEventEnumerator());
        for (TMEvent* e = it ? it->First() : nullptr; e; e = it->Next())
            spans.emplace_back(e->Time, e->Duration);
        return spans;
    }
};

TEST_F(MeterDrag, OverlapsAreMendedAsTheMetersDo)
{
    struct Step {
        int From, To;
        bool Ctrl;
        // The event at From is put at To by the object's own property, with
        // no drag: an overlap such as a project of an earlier version holds,
        // which a drag no longer leaves.
        bool Kept = false;
    };
    struct Case {
        const char* Name;
        std::vector<Step> Steps;
        SpanList Expected;
    };
    const std::vector<Case> cases = {
        {"a drag cuts the moved event where the next starts",
         {{0, 1000, false}, {1500, 2500, false}, {500, 1000, false}},
         {{1000, 500}, {1500, 1000}}},
        // The fix-up cuts no event below 120 ticks: the moved one keeps
        // that length, and the next one what lies after it.
        {"a drag nearer the next one's start than 120 ticks leaves no overlap",
         {{0, 1000, false}, {1500, 2500, false}, {500, 1440, false}},
         {{1440, 120}, {1560, 940}}},
        // The event landed on is cut where the moved one starts, or the
        // moved one would be hidden under it.
        {"a drag cuts the event it lands on where the moved one starts",
         {{0, 1000, false}, {2000, 2500, false}, {2200, 500, false}},
         {{0, 500}, {500, 500}}},
        {"a Ctrl-drag packs the later events end to end",
         {{0, 1000, false}, {2000, 2500, false}, {3000, 3500, false}, {500, 200, true}},
         {{200, 1000}, {1200, 500}, {1700, 500}}},
        {"a Ctrl-drag cuts an earlier event at the moved one",
         {{0, 1000, false}, {2000, 3000, false}, {2500, 600, true}},
         {{0, 600}, {600, 1000}}},
        // Cut to 120 ticks, the earlier event would lie over the moved one:
        // it keeps what lies outside it, and with nothing left it goes.
        {"a Ctrl-drag leaves no earlier event over the moved one",
         {{0, 1000, false}, {2000, 3000, false}, {2500, 60, true}},
         {{60, 1000}}},
        // The first one, clear of the moved event, keeps its end (the rule
        // of each to the next gave (0, 1000) here); the event between, cut
        // to 120 ticks, would lie over the moved one and goes.
        {"a Ctrl-drag leaves an earlier event that clears the moved one",
         {{0, 1100, false}, {2000, 2600, false}, {2000, 1000, false, true}, {3000, 3500, false}, {3200, 1100, true}},
         {{0, 1100}, {1100, 500}}},
    };
    const struct {
        const char* Name;
        int Id;
    } kinds[] = {
        {"Hierarchical Meter", kvTypeId("Mtrc")},
        {"Free Meter", kvTypeId("Fmt0")},
        {"Sustain Note", kvTypeId("hold")},
        {"Fixed Voicing", kvTypeId("FxVc")},
    };
    for (const auto& kind : kinds)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.Name) + ": " + c.Name);
            Insert(kind.Id);
            if (HasFatalFailure())
                return;
            for (const Step& s : c.Steps) {
                if (s.Kept) {
                    Parms->SetTMEventEditMode(TShiftState());
                    Parms->SetTMEPropertyValue(Parms->FindTMEvent(s.From, false), QStringLiteral("Time"), s.To);
                } else {
                    Drag(s.From, s.To, s.Ctrl ? Qt::ControlModifier : Qt::NoModifier);
                }
            }
            EXPECT_EQ(Spans(), c.Expected);
        }
}

// Every kind whose row takes events from the mouse, and the composition's
// sections on its own row. Editors that a new event opens are confirmed
// with their "Ok", as the user would.
class DragOnce : public RowDrag {
protected:
    struct Kind {
        QString Name;
        int Id;          // 0: the composition's sections
        bool Component;  // from the Insert key's list, not the palette
    };

    void SetUp() override
    {
        RowDrag::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Sink.OnModal = &DragOnce::Confirm;
    }
    // Opens a shipped sample; its new view becomes the one the test works in.
    void OpenSample(const char* sample)
    {
        const std::vector<TAbstrMusicForm*> before = Views();
        Factory->OpenFile(QStringLiteral(KV_SOURCE_DIR "/samples/Sample Projects/") + QLatin1String(sample));
        QCoreApplication::processEvents();
        In = nullptr;
        for (TAbstrMusicForm* view : Views())
            if (std::find(before.begin(), before.end(), view) == before.end())
                In = view;
    }
    // The sample opened in a view of its own, the mouse's, with the named
    // row (null: the composition's own) clicked: its events are the ones
    // read.
    void OpenSampleAt(const char* sample, const char* row)
    {
        OpenSample(sample);
        ASSERT_NE(In, nullptr) << Sink.Messages.join(" | ").toStdString();
        auto* tree = In->findChild<QTreeWidget*>();
        Row = row ? rowNamed(tree, QLatin1String(row)) : tree->topLevelItem(0);
        ASSERT_NE(Row, nullptr);
        clickRow(tree, Row);
        Parms = In->GetSelectedObject()->GetParameters();
    }
    static int Confirm(QDialog* dialog)
    {
        dialog->show();
        for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
            if (b->isVisible() &&
                b->text().remove(QLatin1Char('&')).compare(QLatin1String("Ok"), Qt::CaseInsensitive) == 0) {
                QTest::mouseClick(b, Qt::LeftButton);
                return dialog->result();
            }
        return int(QDialog::Rejected);
    }

    // Every kind the user can add: the palette's algorithms and the
    // components that the Insert key offers.
    std::vector<Kind> Kinds()
    {
        std::vector<Kind> kinds;
        const auto known = [&](int id) {
            return std::any_of(kinds.begin(), kinds.end(), [id](const Kind& k) { return k.Id == id; });
        };
        auto* palette = Form->findChild<TAlgorithmPalette*>();
        EXPECT_NE(palette, nullptr);
        if (palette)
            for (QToolButton* b : palette->findChildren<QToolButton*>()) {
                const int id = b->property("kvUniqueID").isValid() ? b->property("kvUniqueID").toInt() : 0;
                if (id && !known(id))
                    kinds.push_back({kvTypeIdText(id), id, false});
            }
        ClickRow(Tree()->topLevelItem(0));
        Sink.OnModal = [&](QDialog* dialog) {
            if (auto* form = qobject_cast<TNewObjectForm*>(dialog))
                for (int i = 0; i < form->TypesList()->count(); ++i) {
                    const QListWidgetItem* item = form->TypesList()->item(i);
                    const int id = item->data(Qt::UserRole).toInt();
                    if (!known(id))
                        kinds.push_back({item->text(), id, true});
                }
            return int(QDialog::Rejected);
        };
        QTest::keyClick(Tree(), Qt::Key_Insert);
        QCoreApplication::processEvents();
        Sink.OnModal = &DragOnce::Confirm;
        return kinds;
    }
    // The drops tried on each kind whose events the mouse drags: the
    // composition's sections, then every kind the user can add but a note
    // track (its notes are not edited so) and the kinds that keep no events.
    // `draw` draws the events on the kind's new row, which then holds
    // `drawn`; `drop` tries the drops, told whether the kind keeps overlaps
    // (the comments); the object then goes again. The kinds that mend
    // overlaps as the meters do are among those tried.
    void DropOnEveryKind(const std::function<void()>& draw, const SpanList& drawn,
                         const std::function<void(bool overlapsKept)>& drop)
    {
        std::vector<Kind> kinds = {{QStringLiteral("sections"), 0, false}};
        for (const Kind& k : Kinds())
            kinds.push_back(k);
        QStringList dropped;
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(kind.Name.toStdString());
            if (!Add(kind)) {
                ASSERT_FALSE(HasFatalFailure());
                continue;
            }
            if ((Parms->GetParmTypeFlags() & obfNoteTrack) || Parms->GetTMEPropertyCount() <= 0) {
                Remove(kind);
                continue;
            }
            draw();
            if (Spans().empty()) {
                Remove(kind);
                continue;
            }
            ASSERT_EQ(Spans(), drawn);
            drop(kind.Id == kvTypeId("cMts"));
            if (HasFatalFailure())
                return;
            dropped << (kind.Id ? Parms->GetOwner()->GetName() : kind.Name);
            Remove(kind);
        }
        for (const char* kind : {"sections", "Chord Progression", "Scale", "Sustain Note", "Instrumental Texture"})
            EXPECT_TRUE(dropped.contains(QLatin1String(kind))) << kind << " in " << dropped.join(", ").toStdString();
    }
    // A new object of the kind under the root, its row the mouse's; the
    // composition's own row for its sections. False when the root takes no
    // object of the kind (a composition).
    bool Add(const Kind& kind)
    {
        Row = nullptr;
        Parms = nullptr;
        if (!kind.Id) {
            Row = Tree()->topLevelItem(0);
            Parms = Root->GetParameters();
            ClickRow(Row);
            return true;
        }
        if (kind.Component) {
            // Inserted before the first track, under the root; its row is
            // then clicked.
            std::vector<TAbstrMusicObject*> before, after;
            Root->CollectObjects(before);
            ActivateView();
            ClickRow("Track 1");
            Sink.OnModal = ChooseKind(kind.Name);
            QTest::keyClick(Tree(), Qt::Key_Insert);
            QCoreApplication::processEvents();
            Sink.OnModal = &DragOnce::Confirm;
            Root->CollectObjects(after);
            TAbstrMusicObject* added = nullptr;
            for (TAbstrMusicObject* node : after)
                if (std::find(before.begin(), before.end(), node) == before.end())
                    added = node;
            if (!added)
                return false;
            ClickRow(RowNamed(added->GetName()));
        } else {
            ClickRow(Tree()->topLevelItem(0));
            auto* palette = Form->findChild<TAlgorithmPalette*>();
            QToolButton* button = palette ? palette->ButtonOf(kind.Id) : nullptr;
            EXPECT_NE(button, nullptr);
            if (!button)
                return false;
            QTest::mouseClick(button, Qt::LeftButton);
            QCoreApplication::processEvents();
        }
        if (View->GetSelectedObject() == Root)
            return false;
        TakeSelectedRow();
        return !HasFatalFailure();
    }
    // The object goes again (Ctrl+Delete, confirmed), with the composition's
    // undo entries.
    void Remove(const Kind& kind)
    {
        if (!kind.Id || !Row)
            return;
        ActivateView();
        ClickRow(Row);
        Sink.Answers = {0};
        QTest::keyClick(Tree(), Qt::Key_Delete, Qt::ControlModifier);
        QCoreApplication::processEvents();
        Sink.Answers.clear();
        Row = nullptr;
        Parms = nullptr;
    }
    // The events as the kind lists them, or, for a kind that hands out no
    // list (the composition), as it copies them for the undo buffer.
    SpanList Spans()
    {
        SpanList spans;
        std::unique_ptr<TMEIterator> it(Parms->GetTMEventEnumerator());
        if (it) {
            for (TMEvent* e = it->First(); e; e = it->Next())
                spans.emplace_back(e->Time, e->Duration);
            return spans;
        }
        return Copied();
    }
    // The events the undo buffer keeps of the object.
    SpanList Copied()
    {
        TMEventVector copies;
        Parms->CopyTMEventRange(copies, 0, INT_MAX);
        SpanList spans;
        for (TMEvent* e : copies) {
            spans.emplace_back(e->Time, e->Duration);
            kvFreeEvent(e);
        }
        return spans;
    }
    static bool Overlaps(const SpanList& spans)
    {
        for (size_t i = 1; i < spans.size(); ++i)
            if (int64_t(spans[i - 1].first) + spans[i - 1].second > spans[i].first)
                return true;
        return false;
    }
    // An event drawn on empty space, the mouse moved on in steps of the grid.
    void Draw(int from, int to)
    {
        Mouse(QEvent::MouseButtonPress, from);
        for (int t = from + 240; t <= to; t += 240)
            Mouse(QEvent::MouseMove, t);
        Mouse(QEvent::MouseButtonRelease, to);
        CloseEditorWindows();
    }
    // A press at `from`, the mouse taken to `to` in `moves` even steps, and
    // let go there.
    void DragAlong(int from, int to, int moves, Qt::KeyboardModifiers keys)
    {
        Mouse(QEvent::MouseButtonPress, from);
        for (int i = 1; i <= moves; ++i)
            Mouse(QEvent::MouseMove, from + (to - from) * i / moves, keys);
        Mouse(QEvent::MouseButtonRelease, to, keys);
        CloseEditorWindows();
    }
    // The selected event's right edge: a click selects the event at `inside`
    // and draws its frame; the mouse, resting just inside the frame's right
    // edge at `end`, takes the edge.
    void TakeRightEdge(int inside, int end)
    {
        Mouse(QEvent::MouseButtonPress, inside);
        Mouse(QEvent::MouseButtonRelease, inside);
        TimeLine(In)->repaint();
        MouseOnRow(Row, QEvent::MouseMove, TimeLineX(end, In, 0) - 3, Qt::NoButton, Qt::NoModifier, In);
    }
    // The view's window is the active one with the keys in its tree, as a
    // click on it makes it under a window system (an editor window that
    // was open may have left none active here).
    void ActivateView()
    {
        QApplication::setActiveWindow(Form.get());
        for (QMdiSubWindow* child : Form->ClientArea()->subWindowList())
            if (child->widget() == (In ? In : View))
                Form->ClientArea()->setActiveSubWindow(child);
        (In ? In : View)->findChild<QTreeWidget*>()->setFocus();
        QCoreApplication::processEvents();
    }
    // Edit ▸ Undo, chosen in the opened menu, as long as it is offered: the
    // number of entries taken back.
    int UndoAll()
    {
        int taken = 0;
        while (taken < 10 && UndoOnce())
            ++taken;
        return taken;
    }
    // Edit ▸ Undo chosen once in the opened menu; false when it is not
    // offered.
    bool UndoOnce()
    {
        QMenu* edit = Form->findChild<QMenu*>(QStringLiteral("EditMenu"));
        QAction* undo = edit ? itemOf(edit, QStringLiteral("Undo")) : nullptr;
        EXPECT_NE(undo, nullptr);
        if (!undo)
            return false;
        ActivateView();
        QApplication::setActiveWindow(Form.get());
        QMenuBar* bar = Form->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(edit->menuAction()).center());
        if (!WaitFor([&] { return edit->isVisible(); }))
            return false;
        if (!undo->isEnabled()) {
            edit->close();
            return false;
        }
        QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, edit->actionGeometry(undo).center());
        QCoreApplication::processEvents();
        return true;
    }
    // The view's quantise button, clicked until it shows the grid of
    // `ticks` (each click takes the next grid of its list).
    void ChooseGrid(int ticks)
    {
        TAbstrMusicForm* view = In ? In : View;
        QToolButton* quantise = nullptr;
        for (QToolButton* b : view->findChildren<QToolButton*>())
            if (b->toolTip() == QLatin1String("Event Time Quantisation"))
                quantise = b;
        ASSERT_NE(quantise, nullptr);
        for (int i = 0; i <= kvQuantiseGridCount && Grid(quantise) != ticks; ++i)
            QTest::mouseClick(quantise, Qt::LeftButton, Qt::NoModifier, QPoint(8, quantise->height() / 2));
        ASSERT_EQ(Grid(quantise), ticks);
    }
    // The grid the quantise button's menu marks.
    static int Grid(QToolButton* quantise)
    {
        for (QAction* a : quantise->menu() ? quantise->menu()->actions() : QList<QAction*>())
            if (a->isChecked())
                return a->data().toInt();
        return 0;
    }
    // A right click on the row's event at `time` opens its editor, which
    // `change` works before its "Ok" is clicked, or, for an editor that
    // stays open beside the view, before its window is closed.
    void EditEventAt(int time, const std::function<void(QWidget*)>& change)
    {
        bool modal = false;
        Sink.OnModal = [change, &modal](QDialog* dialog) {
            modal = true;
            dialog->show();
            QTest::qWaitForWindowExposed(dialog);
            change(dialog);
            return Confirm(dialog);
        };
        const QList<QWidget*> before = QApplication::topLevelWidgets();
        const int x = TimeLineX(time, In, 0);
        MouseOnRow(Row, QEvent::MouseButtonPress, x, Qt::RightButton, Qt::NoModifier, In, false);
        MouseOnRow(Row, QEvent::MouseButtonRelease, x, Qt::RightButton, Qt::NoModifier, In, false);
        QCoreApplication::processEvents();
        Sink.OnModal = &DragOnce::Confirm;
        if (modal)
            return;
        QWidget* editor = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !before.contains(w) && !qobject_cast<QMenu*>(w))
                editor = w;
        ASSERT_NE(editor, nullptr) << "no editor opened";
        QApplication::setActiveWindow(editor);
        QTest::qWaitForWindowExposed(editor);
        change(editor);
        QCoreApplication::processEvents();
        CloseEditorWindows();
    }
};

// Three events side by side, one of them dragged across another in ten
// small moves and in one: both end alike, the moved event keeps its length
// where it lands in free space, the event it lands on is cut where it
// starts, no overlap is left, and one Undo takes the drag back.
TEST_F(DragOnce, EveryKindsEventLandsAsInOneMoveWhateverThePath)
{
    const SpanList drawn = {{0, 960}, {960, 960}, {1920, 960}};
    struct Case {
        const char* Name;
        int From, To;
        bool Edge;  // the right edge taken, not the event
        Qt::KeyboardModifiers Keys;
        SpanList Mended;  // the kinds that mend overlaps
        SpanList Kept;    // the comments, which may overlap
        int Entries;      // the undo entries of the gesture
    };
    const Case cases[] = {
        {"moved across its neighbour onto the last one's second half", 480, 2400, false, Qt::NoModifier,
         {{960, 960}, {1920, 480}, {2400, 960}}, {{960, 960}, {1920, 960}, {2400, 960}}, 1},
        {"moved across both into free space", 480, 3360, false, Qt::NoModifier,
         {{960, 960}, {1920, 960}, {3360, 960}}, {{960, 960}, {1920, 960}, {3360, 960}}, 1},
        {"moved back across its neighbour onto the first one's second half", 2400, 480, false, Qt::NoModifier,
         {{0, 480}, {480, 480}, {960, 960}}, {{0, 960}, {480, 960}, {960, 960}}, 1},
        {"moved across its neighbour with Ctrl", 480, 2400, false, Qt::ControlModifier,
         {{960, 960}, {1920, 480}, {2400, 960}}, {{960, 960}, {1920, 960}, {2400, 960}}, 1},
        // The click that selects the event records nothing; the drag one
        // entry.
        {"its right edge taken across the next with Ctrl", 960, 1440, true, Qt::ControlModifier,
         {{0, 1440}, {1440, 960}, {2400, 960}}, {{0, 1440}, {960, 960}, {1920, 960}}, 1},
    };
    std::vector<Kind> kinds = {{QStringLiteral("sections"), 0, false}};
    for (const Kind& k : Kinds())
        kinds.push_back(k);
    QStringList dragged, withoutEvents, notAdded;
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.Name.toStdString());
        if (!Add(kind)) {
            ASSERT_FALSE(HasFatalFailure());
            notAdded << kind.Name;
            continue;
        }
        const QString name = kind.Id ? Parms->GetOwner()->GetName() : kind.Name;
        if ((Parms->GetParmTypeFlags() & obfNoteTrack) || Parms->GetTMEPropertyCount() <= 0) {
            withoutEvents << name;
            Remove(kind);
            continue;
        }
        Draw(0, 960);
        Draw(960, 1920);
        Draw(1920, 2880);
        if (Spans().empty()) {
            withoutEvents << name;
            Remove(kind);
            continue;
        }
        if (Spans() != drawn) {
            ADD_FAILURE() << "drawn as " << ::testing::PrintToString(Spans());
            Remove(kind);
            continue;
        }
        const bool overlapsKept = kind.Id == kvTypeId("cMts");
        for (const Case& c : cases)
            for (int moves : {10, 1}) {
                SCOPED_TRACE(std::string(c.Name) + ", " + std::to_string(moves) + " moves");
                if (c.Edge) {
                    TakeRightEdge(c.From - 480, c.From);
                    DragAlong(c.From - 60, c.To, moves, c.Keys);
                } else {
                    DragAlong(c.From, c.To, moves, c.Keys);
                }
                const SpanList expected = overlapsKept ? c.Kept : c.Mended;
                EXPECT_EQ(Spans(), expected);
                if (!overlapsKept) {
                    EXPECT_FALSE(Overlaps(Spans()));
                }
                // Every kind's drag is taken back, the algorithms' too.
                EXPECT_EQ(UndoAll(), c.Entries);
                ASSERT_EQ(Spans(), drawn) << "after Undo";
            }
        dragged << name;
        Remove(kind);
    }
    // Every other kind's row took the drags: the attractor walks, the picture
    // and letter scans and the sine sums keep no events, a note track's notes
    // are not edited so, controller and tempo events have no length, and the
    // composition is only ever the root.
    withoutEvents.sort();
    EXPECT_EQ(withoutEvents, (QStringList{"2D-IFS Attractor Walk", "2D-IFS Picture Scan", "2D-Quadratic Attractor Walk",
                                          "2D-Quadratic Picture Scan", "Fourier Mapper", "Free-Form Picture Scan",
                                          "Letter Scan", "Midi Controllers", "Tempo Track", "Track"}));
    EXPECT_EQ(notAdded, QStringList{"Composition"});
    EXPECT_EQ(dragged.size() + withoutEvents.size() + notAdded.size(), kinds.size())
        << dragged.join(", ").toStdString();
    for (const char* kept : {"sections", "Chord Progression", "Scale"})
        EXPECT_TRUE(dragged.contains(QLatin1String(kept))) << kept;
}

// An event dropped exactly on another's first tick (where a quantised drop
// lands) keeps its length and stays in sight. Cut where the dropped event
// starts, as at any later tick, the event landed on would keep nothing
// before it: it keeps what lies after the dropped event's end, and goes
// when nothing is left; with Ctrl it is packed behind the dropped one. No
// two events share a start, none overlap, and one Undo gives back the
// events and the saved file of before. The comments may overlap and keep
// both.
TEST_F(DragOnce, EveryKindsEventDroppedOnAnothersStartKeepsItsLength)
{
    const SpanList drawn = {{0, 480}, {480, 960}, {1440, 960}};
    struct Case {
        const char* Name;
        int From, To;
        Qt::KeyboardModifiers Keys;
        SpanList Mended;  // the kinds that mend overlaps
        SpanList Kept;    // the comments
    };
    const Case cases[] = {
        {"the first onto the last one's start: the last keeps its rest", 240, 1440, Qt::NoModifier,
         {{480, 960}, {1440, 480}, {1920, 480}}, {{480, 960}, {1440, 480}, {1440, 960}}},
        {"the last onto the middle one's start: the middle one, covered, goes", 1920, 480, Qt::NoModifier,
         {{0, 480}, {480, 960}}, {{0, 480}, {480, 960}, {480, 960}}},
        {"the first onto the last one's start with Ctrl: the last packed behind", 240, 1440,
         Qt::ControlModifier, {{480, 960}, {1440, 480}, {1920, 960}}, {{480, 960}, {1440, 480}, {1440, 960}}},
        {"the last onto the middle one's start with Ctrl: the middle one packed behind", 1920, 480,
         Qt::ControlModifier, {{0, 480}, {480, 960}, {1440, 960}}, {{0, 480}, {480, 960}, {480, 960}}},
    };
    const QString saved = Dir.filePath(QStringLiteral("dropped on a start.kvp"));
    const auto draw = [&] {
        Draw(0, 480);
        Draw(480, 1440);
        Draw(1440, 2400);
    };
    DropOnEveryKind(draw, drawn, [&](bool overlapsKept) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Name);
            Factory->Save(saved, Root);
            const QByteArray before = ReadFile(saved);
            ASSERT_FALSE(before.isEmpty());
            DragAlong(c.From, c.To, 1, c.Keys);
            const SpanList spans = Spans();
            EXPECT_EQ(spans, overlapsKept ? c.Kept : c.Mended);
            if (!overlapsKept) {
                EXPECT_FALSE(Overlaps(spans));
                for (size_t i = 1; i < spans.size(); ++i)
                    EXPECT_NE(spans[i - 1].first, spans[i].first) << "two events at one start";
            }
            EXPECT_EQ(UndoAll(), 1);
            ASSERT_EQ(Spans(), drawn) << "after Undo";
            Factory->Save(saved, Root);
            EXPECT_EQ(ReadFile(saved), before) << "the file saved after Undo";
        }
    });
}

// The samples' own events, dragged as the user did: "Am" of the
// chord progression a measure and a half right across "F", and the second
// section a measure right and back. Ten small moves and one give the same
// events at each release; Escape does not end a drag, and a release outside
// the time line lands the event where its frame was shown.
TEST_F(DragOnce, TheSamplesChordsAndSectionsLandAsInOneMove)
{
    struct Step {
        int From, To;
        SpanList Expected;
    };
    struct Case {
        const char* Name;
        const char* Sample;
        const char* Row;  // null: the composition's own row
        std::vector<Step> Steps;
    };
    const Case cases[] = {
        // "Am" is cut where "G7" starts, "F" where "Am" starts.
        {"Am across F", "Chord Progression - I vi IV V7 steering piano, strings and bass.kvp", "I vi IV V",
         {{1020, 2400,
           {{0, 960}, {1920, 480}, {2400, 480}, {2880, 960}, {3840, 960}, {4800, 960}, {5760, 960}, {6720, 960}}}}},
        // Dropped over the third section's first measure, the second ends
        // where the third begins; taken back, it keeps that length.
        {"the second section a measure right and back", "Composition - sections that change key, tempo and pace.kvp",
         nullptr,
         {{1980, 2880, {{0, 1920}, {2880, 960}, {3840, 1920}, {5760, 1920}}},
          {2940, 1920, {{0, 1920}, {1920, 960}, {3840, 1920}, {5760, 1920}}}}},
        {"the last section a measure left over the third", "Composition - sections that change key, tempo and pace.kvp",
         nullptr, {{5820, 4800, {{0, 1920}, {1920, 1920}, {3840, 960}, {4800, 1920}}}}},
        // Dropped on the first tick of "G7" (a bar line, where quantised
        // drops land), "Am" keeps its length and takes the measure of "G7",
        // which it covers whole.
        {"Am onto the first tick of G7", "Chord Progression - I vi IV V7 steering piano, strings and bass.kvp",
         "I vi IV V", {{1020, 2880, {{0, 960}, {1920, 960}, {2880, 960}, {3840, 960}, {4800, 960}, {5760, 960},
                                     {6720, 960}}}}},
        {"the second section onto the third one's start", "Composition - sections that change key, tempo and pace.kvp",
         nullptr, {{1980, 3840, {{0, 1920}, {3840, 1920}, {5760, 1920}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_NO_FATAL_FAILURE(OpenSampleAt(c.Sample, c.Row));
        const SpanList shipped = Spans();
        for (int moves : {10, 1}) {
            SCOPED_TRACE(std::to_string(moves) + " moves");
            for (const Step& step : c.Steps) {
                DragAlong(step.From, step.To, moves, Qt::NoModifier);
                EXPECT_EQ(Spans(), step.Expected);
                EXPECT_FALSE(Overlaps(Spans()));
            }
            EXPECT_EQ(UndoAll(), int(c.Steps.size())) << "one entry a drag";
            EXPECT_EQ(Spans(), shipped) << "after Undo";
        }

        // Escape on the way, and the button let go left of the time line.
        const Step& first = c.Steps.front();
        Mouse(QEvent::MouseButtonPress, first.From);
        Mouse(QEvent::MouseMove, (first.From + first.To) / 2);
        QTest::keyClick(In->findChild<QTreeWidget*>(), Qt::Key_Escape);
        Mouse(QEvent::MouseMove, first.To);
        MouseOnRow(Row, QEvent::MouseButtonRelease, -40, Qt::LeftButton, Qt::NoModifier, In);
        QCoreApplication::processEvents();
        EXPECT_EQ(Spans(), first.Expected) << "Escape and a release outside";
        CloseView(In);
        In = nullptr;
    }
}

// The samples' algorithm events, dragged and taken back. A click that
// selects an event records nothing, so no Undo is offered for it; the
// drag's Undo restores the object's events, and the file saved after it is
// the one saved before. The record holds the dragged object alone: a note
// written into a track under the group after the drag stays.
TEST_F(DragOnce, AnAlgorithmsDragIsTakenBackByUndo)
{
    struct Case {
        const char* Sample;
        const char* Row;
    };
    const Case cases[] = {
        {"Instrumental Texture - high and low winds taking turns.kvp", "Instrumental Texture"},
        {"Duration Group - notes held over two and one of the flute's.kvp", "Duration Group"},
        {"Hierarchical Meter - a waltz accent.kvp", "Hierarchical Meter"},
        {"Comments - notes for the reader on the time line.kvp", "Comments"},
    };
    const QString saved = Dir.filePath(QStringLiteral("taken back.kvp"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Sample);
        ASSERT_NO_FATAL_FAILURE(OpenSampleAt(c.Sample, c.Row));
        TAbstrMusicObject* root = In->GetRootObject();
        TAbstrMusicObject* object = In->GetSelectedObject();
        const SpanList shipped = Spans();
        ASSERT_FALSE(shipped.empty());
        Factory->Save(saved, root);
        const QByteArray file = ReadFile(saved);
        ASSERT_FALSE(file.isEmpty());

        const int at = shipped.front().first;
        Mouse(QEvent::MouseButtonPress, at + 60);
        Mouse(QEvent::MouseButtonRelease, at + 60);
        EXPECT_EQ(UndoAll(), 0) << "a click that selects offers no Undo";

        DragAlong(at + 60, at + 960, 1, Qt::NoModifier);
        EXPECT_NE(Spans(), shipped) << "not moved";
        TAbstrParameters* member = nullptr;
        for (TAbstrParameters* track : TracksOf(object))
            member = member ? member : track;
        const TMEvent* written = member ? member->NewTMEvent(96000, 240) : nullptr;
        EXPECT_EQ(UndoAll(), 1);
        EXPECT_EQ(Spans(), shipped) << "after Undo";
        if (written) {
            std::unique_ptr<TMEIterator> notes(member->GetTMEventEnumerator());
            bool kept = false;
            for (TMEvent* e = notes ? notes->First() : nullptr; e; e = notes->Next())
                kept = kept || e == written;
            EXPECT_TRUE(kept) << "the note written after the drag";
            member->DeleteTMEvent(written);
        }
        Factory->Save(saved, root);
        EXPECT_EQ(ReadFile(saved), file) << "the file saved after Undo";
        CloseView(In);
        In = nullptr;
    }
}

// An algorithm's event dragged, then a setting changed in the event's
// editor, then another row's event dragged: each Undo takes back one of
// them, the newest first. The setting chosen after the drag stays until its
// own step is taken back, and the drag's step then gives back the events
// and the block of before the drag.
TEST_F(DragOnce, AnUndoAfterADragAndAnEditorsChangeTakesBackOnlyTheNewest)
{
    const auto chooseRadio = [](const char* caption) {
        return [caption](QWidget* dialog) {
            for (QRadioButton* b : dialog->findChildren<QRadioButton*>())
                if (b->isVisible() && b->text().remove(QLatin1Char('&')) == QLatin1String(caption)) {
                    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(6, b->height() / 2));
                    EXPECT_TRUE(b->isChecked()) << caption;
                    return;
                }
            ADD_FAILURE() << "no " << caption;
        };
    };
    const auto tickLastTrack = [](QWidget* dialog) {
        auto* list = dialog->findChild<QListWidget*>(QStringLiteral("TracksList"));
        ASSERT_TRUE(list && list->count() > 0);
        QListWidgetItem* item = list->item(list->count() - 1);
        const Qt::CheckState before = item->checkState();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
        QTest::keyClick(list->viewport(), Qt::Key_Space);
        EXPECT_NE(item->checkState(), before);
    };
    const auto clickButton = [](const char* caption) {
        return [caption](QWidget* dialog) {
            for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
                if (b->isVisible() && b->text().remove(QLatin1Char('&')) == QLatin1String(caption)) {
                    QTest::mouseClick(b, Qt::LeftButton);
                    return;
                }
            ADD_FAILURE() << "no " << caption;
        };
    };
    struct Case {
        const char* Sample;
        const char* Row;
        std::function<void(QWidget*)> Change;
        const char* Other;  // a row whose first event is dragged afterwards
    };
    const Case cases[] = {
        {"Arpeggio - the chords of a progression broken into runs.kvp", "Arpeggio", chooseRadio("Reverse"),
         "C Am F G"},
        {"Instrumental Texture - high and low winds taking turns.kvp", "Instrumental Texture", tickLastTrack,
         nullptr},
        // An editor that stays open beside the view.
        {"Rhythm - a habanera for guitar and bass.kvp", "Rhythm", clickLastGridColumn, nullptr},
        // A kind whose record of a drag holds copies of its events.
        {"Chord Progression - I vi IV V7 steering piano, strings and bass.kvp", "I vi IV V", clickButton("Clear"),
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Sample);
        ASSERT_NO_FATAL_FAILURE(OpenSampleAt(c.Sample, c.Row));
        TAbstrParameters* object = Parms;
        const QByteArray shipped = kvblock::blockOf(*object);
        const SpanList shippedSpans = Spans();
        ASSERT_FALSE(shippedSpans.empty());

        const int at = shippedSpans.front().first;
        DragAlong(at + 60, at + 960, 1, Qt::NoModifier);
        const SpanList draggedSpans = Spans();
        ASSERT_NE(draggedSpans, shippedSpans) << "not moved";
        const QByteArray dragged = kvblock::blockOf(*object);
        EditEventAt(at + 960 + 60, c.Change);
        const QByteArray changed = kvblock::blockOf(*object);
        ASSERT_NE(changed, dragged) << "the editor changed nothing";

        TAbstrParameters* other = nullptr;
        SpanList otherSpans;
        if (c.Other) {
            auto* tree = In->findChild<QTreeWidget*>();
            Row = rowNamed(tree, QLatin1String(c.Other));
            ASSERT_NE(Row, nullptr);
            clickRow(tree, Row);
            other = Parms = In->GetSelectedObject()->GetParameters();
            otherSpans = Spans();
            ASSERT_FALSE(otherSpans.empty());
            DragAlong(otherSpans.front().first + 60, otherSpans.front().first + 480, 1, Qt::NoModifier);
            ASSERT_NE(Spans(), otherSpans) << "the other row's event not moved";
            ASSERT_TRUE(UndoOnce());
            EXPECT_EQ(Spans(), otherSpans) << "the other row's drag taken back";
            Parms = object;
            EXPECT_EQ(kvblock::blockOf(*object), changed) << "the object untouched by the other's Undo";
        }

        ASSERT_TRUE(UndoOnce());
        EXPECT_EQ(kvblock::blockOf(*object), dragged) << "the editor's change alone taken back";
        EXPECT_EQ(Spans(), draggedSpans) << "the drag stays";
        ASSERT_TRUE(UndoOnce());
        EXPECT_EQ(kvblock::blockOf(*object), shipped) << "the drag taken back";
        EXPECT_EQ(Spans(), shippedSpans);
        if (other) {
            Parms = other;
            EXPECT_EQ(Spans(), otherSpans);
        }
        CloseView(In);
        In = nullptr;
    }
}

// The steps an editor's changes make on the Rhythm sample's algorithm.
// After a run, whose record keeps nothing of an algorithm, the editor's
// changes add no steps: they would push the run's record out, and one
// Undo still takes the run back. After a drag: a change made in the
// Looping dialog is a step of its own, as an editor's is, so the drag's
// Undo does not take the loop count back with it; and two openings of the
// editor are two steps, though the second form may take the first one's
// place in memory.
TEST_F(DragOnce, EditorsAndTheLoopingDialogMakeTheirOwnStepsOnlyOverARecordThatHoldsTheObject)
{
    const char* const sample = "Rhythm - a habanera for guitar and bass.kvp";
    const auto loopCount = [this] {
        QVariant value;
        Parms->GetAttributeValue(QStringLiteral("LoopCount"), value);
        return value.toInt();
    };
    {
        SCOPED_TRACE("after a run");
        ASSERT_NO_FATAL_FAILURE(OpenSampleAt(sample, "Rhythm"));
        const int at = Spans().front().first;
        ActivateView();
        ASSERT_NO_FATAL_FAILURE(ComposeFromMenu());
        for (int i = 0; i < 6; ++i)
            EditEventAt(at + 60, clickLastGridColumn);
        const QByteArray edited = kvblock::blockOf(*Parms);
        EXPECT_EQ(UndoAll(), 1) << "the run alone";
        EXPECT_EQ(kvblock::blockOf(*Parms), edited) << "the run's Undo leaves the algorithm as it is";
        CloseView(In);
        In = nullptr;
    }
    {
        SCOPED_TRACE("the Looping dialog after a drag");
        ASSERT_NO_FATAL_FAILURE(OpenSampleAt(sample, "Rhythm"));
        const QByteArray shipped = kvblock::blockOf(*Parms);
        const SpanList shippedSpans = Spans();
        const int count = loopCount();
        ASSERT_LT(count, 99);
        DragAlong(shippedSpans.front().first + 60, shippedSpans.front().first + 960, 1, Qt::NoModifier);
        const SpanList draggedSpans = Spans();
        ASSERT_NE(draggedSpans, shippedSpans);
        const QByteArray dragged = kvblock::blockOf(*Parms);
        ActivateView();
        QTest::keyClick(In->findChild<QTreeWidget*>(), Qt::Key_L, Qt::ControlModifier);
        QCoreApplication::processEvents();
        TLoopingForm* loop = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TLoopingForm*>(w); form && form->isVisible())
                loop = form;
        ASSERT_NE(loop, nullptr) << "Ctrl+L opened no Looping dialog";
        if (!loop->Loop->isChecked())
            QTest::mouseClick(loop->Loop, Qt::LeftButton);  // the count follows looping
        ASSERT_TRUE(loop->LoopCount->isEnabled());
        QStyleOptionSpinBox option;
        option.initFrom(loop->LoopCount);
        option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
        option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
        QTest::mouseClick(loop->LoopCount, Qt::LeftButton, {},
                          loop->LoopCount->style()
                              ->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, loop->LoopCount)
                              .center());
        QTest::mouseClick(loop->OkBtn, Qt::LeftButton);
        QCoreApplication::processEvents();
        ASSERT_EQ(loopCount(), count + 1);

        ASSERT_TRUE(UndoOnce());
        EXPECT_EQ(loopCount(), count) << "the loop changes alone taken back";
        EXPECT_EQ(Spans(), draggedSpans) << "the drag stays";
        EXPECT_EQ(kvblock::blockOf(*Parms), dragged);
        ASSERT_TRUE(UndoOnce());
        EXPECT_EQ(Spans(), shippedSpans) << "the drag taken back";
        EXPECT_EQ(kvblock::blockOf(*Parms), shipped);
        CloseView(In);
        In = nullptr;
    }
    {
        SCOPED_TRACE("the editor opened twice after a drag");
        ASSERT_NO_FATAL_FAILURE(OpenSampleAt(sample, "Rhythm"));
        const QByteArray shipped = kvblock::blockOf(*Parms);
        const int at = Spans().front().first;
        DragAlong(at + 60, at + 960, 1, Qt::NoModifier);
        const QByteArray dragged = kvblock::blockOf(*Parms);
        EditEventAt(at + 960 + 60, clickLastGridColumn);
        const QByteArray first = kvblock::blockOf(*Parms);
        ASSERT_NE(first, dragged);
        EditEventAt(at + 960 + 60, clickLastGridColumn);  // the cell back as it was
        ASSERT_EQ(kvblock::blockOf(*Parms), dragged);

        ASSERT_TRUE(UndoOnce());
        EXPECT_EQ(kvblock::blockOf(*Parms), first) << "the second opening's change alone";
        ASSERT_TRUE(UndoOnce());
        EXPECT_EQ(kvblock::blockOf(*Parms), dragged) << "then the first opening's";
        ASSERT_TRUE(UndoOnce());
        EXPECT_EQ(kvblock::blockOf(*Parms), shipped) << "then the drag";
        CloseView(In);
        In = nullptr;
    }
}

// The drops at a sixteenth's grid on the samples: closer to a
// neighbour's start than the kinds' shortest length (120), where their
// fix-up cuts the earlier event at the later one's start and raises it to
// that length again, over the other. No two events overlap: "Am" dropped a
// sixteenth before "G7" keeps the shortest length and "G7" what lies after
// it; dropped a sixteenth after G7's start, "Am" keeps its length up to the
// next chord and "G7", with a sixteenth left before it, goes. One Undo
// gives back the events and the saved file of before.
TEST_F(DragOnce, ADropASixteenthFromANeighboursStartLeavesNoOverlap)
{
    const char* const chords = "Chord Progression - I vi IV V7 steering piano, strings and bass.kvp";
    const char* const sections = "Composition - sections that change key, tempo and pace.kvp";
    struct Case {
        const char* Name;
        const char* Sample;
        const char* Row;  // null: the composition's own row
        int From, To;
        SpanList Expected;
    };
    const Case cases[] = {
        {"Am a sixteenth before G7", chords, "I vi IV V", 1020, 2820,
         {{0, 960}, {1920, 900}, {2820, 120}, {2940, 900}, {3840, 960}, {4800, 960}, {5760, 960}, {6720, 960}}},
        {"Am a sixteenth after G7's start", chords, "I vi IV V", 1020, 2940,
         {{0, 960}, {1920, 960}, {2940, 900}, {3840, 960}, {4800, 960}, {5760, 960}, {6720, 960}}},
        {"the second section a sixteenth before the third one's start", sections, nullptr, 1980, 3780,
         {{0, 1920}, {3780, 120}, {3900, 1860}, {5760, 1920}}},
        {"the second section a sixteenth after the third one's start", sections, nullptr, 1980, 3900,
         {{0, 1920}, {3900, 1860}, {5760, 1920}}},
    };
    const QString saved = Dir.filePath(QStringLiteral("a sixteenth off.kvp"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_NO_FATAL_FAILURE(OpenSampleAt(c.Sample, c.Row));
        ChooseGrid(60);
        const SpanList shipped = Spans();
        Factory->Save(saved, In->GetRootObject());
        const QByteArray before = ReadFile(saved);
        ASSERT_FALSE(before.isEmpty());

        DragAlong(c.From, c.To, 1, Qt::NoModifier);
        EXPECT_EQ(Spans(), c.Expected);
        EXPECT_FALSE(Overlaps(Spans()));
        EXPECT_EQ(UndoAll(), 1);
        EXPECT_EQ(Spans(), shipped) << "after Undo";
        Factory->Save(saved, In->GetRootObject());
        EXPECT_EQ(ReadFile(saved), before) << "the file saved after Undo";
        CloseView(In);
        In = nullptr;
    }
}

// Every kind whose events may not overlap, at every grid of the quantise
// button: an event dropped one grid step before a neighbour's start and one
// step after it. Dropped before, it keeps its length up to the neighbour,
// or the shortest length (120) when the step is shorter, and the neighbour
// then keeps what lies after it; dropped after, the neighbour keeps what
// lies before the drop, or, when that is shorter than 120, what lies after
// the dropped event. The same with Ctrl at the steps shorter than 120. No
// two events overlap, and Undo gives back the events as drawn, and at a
// sixteenth the file of before. (The comments may overlap: both keep their
// lengths.)
TEST_F(DragOnce, ADropOneGridStepFromANeighboursStartLeavesNoOverlapAtEveryGrid)
{
    static constexpr int kStart = 5760;  // a neighbour's start on every grid
    const SpanList drawn = {{0, 480}, {kStart, 960}};
    const auto mended = [](int step, bool after) -> SpanList {
        const int at = after ? kStart + step : kStart - step;
        if (!after) {
            if (step >= 480)
                return {{at, 480}, {kStart, 960}};
            if (step >= 120)
                return {{at, step}, {kStart, 960}};
            return {{at, 120}, {at + 120, 960 - (120 - step)}};
        }
        if (step >= 960)
            return {{kStart, 960}, {at, 480}};
        if (step >= 120)
            return {{kStart, step}, {at, 480}};
        return {{at, 480}, {at + 480, 960 - step - 480}};
    };
    const auto kept = [](int step, bool after) -> SpanList {
        const int at = after ? kStart + step : kStart - step;
        return after ? SpanList{{kStart, 960}, {at, 480}} : SpanList{{at, 480}, {kStart, 960}};
    };
    const QString saved = Dir.filePath(QStringLiteral("a step off.kvp"));
    const auto draw = [&] {
        ChooseGrid(240);
        Draw(0, 480);
        Draw(kStart, kStart + 960);
    };
    DropOnEveryKind(draw, drawn, [&](bool overlapsKept) {
        for (const TQuantiseGrid& grid : kvQuantiseGrids) {
            ChooseGrid(grid.Ticks);
            for (const bool after : {false, true}) {
                SCOPED_TRACE(std::string(grid.Caption) + (after ? ", after" : ", before"));
                const bool sixteenth = grid.Ticks == 60;
                QByteArray before;
                if (sixteenth) {
                    Factory->Save(saved, Root);
                    before = ReadFile(saved);
                }
                const int to = after ? kStart + grid.Ticks : kStart - grid.Ticks;
                Mouse(QEvent::MouseButtonPress, 60);
                Mouse(QEvent::MouseMove, to, Qt::NoModifier, true);
                Mouse(QEvent::MouseButtonRelease, to, Qt::NoModifier, true);
                const SpanList spans = Spans();
                EXPECT_EQ(spans, overlapsKept ? kept(grid.Ticks, after) : mended(grid.Ticks, after));
                if (!overlapsKept) {
                    EXPECT_FALSE(Overlaps(spans));
                }
                // The menu's Undo at a sixteenth, the buffer's at the other
                // grids (the same record, taken back the same way).
                if (sixteenth) {
                    EXPECT_EQ(UndoAll(), 1);
                } else {
                    EXPECT_EQ(Factory->GetUndoBuffer()->Undo(Root), 1);
                    QCoreApplication::processEvents();
                }
                ASSERT_EQ(Spans(), drawn) << "after Undo";
                if (sixteenth) {
                    Factory->Save(saved, Root);
                    EXPECT_EQ(ReadFile(saved), before) << "the file saved after Undo";
                }
                // With Ctrl, at a step shorter than the shortest length: the
                // neighbour after the drop is packed behind it; the one
                // before it, cut to that length, would lie over the dropped
                // event, and keeps what lies after it.
                if (grid.Ticks >= 120 || overlapsKept)
                    continue;
                Mouse(QEvent::MouseButtonPress, 60);
                Mouse(QEvent::MouseMove, to, Qt::ControlModifier, true);
                Mouse(QEvent::MouseButtonRelease, to, Qt::ControlModifier, true);
                const SpanList packed = after ? SpanList{{to, 480}, {to + 480, 480 - grid.Ticks}}
                                              : SpanList{{to, 480}, {to + 480, 960}};
                EXPECT_EQ(Spans(), packed) << "with Ctrl";
                EXPECT_EQ(Factory->GetUndoBuffer()->Undo(Root), 1);
                QCoreApplication::processEvents();
                ASSERT_EQ(Spans(), drawn) << "after Undo";
            }
        }
        ChooseGrid(240);
    });
}

}  // namespace
