// Events of the meters, and of the kinds that mend overlaps as the meters
// do (held notes, fixed voicings), moved with the mouse on their time line
// row in the program: a plain drag cuts the moved event and the ones after
// it where the next starts; a Ctrl-drag packs the later events behind the
// moved one and cuts each earlier event that overlaps against the nearest
// later event it clears, never below 120 ticks.
#include "programfixture.h"

#include "palette.h"
#include "typeid.h"

namespace {

using SpanList = std::vector<std::pair<int, int>>;

class MeterDrag : public LostWork {
protected:
    void SetUp() override
    {
        LostWork::SetUp();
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
        Row = Tree()->currentItem();
        ASSERT_NE(Row, nullptr);
        TAbstrMusicObject* inserted = View->GetSelectedObject();
        ASSERT_NE(inserted, nullptr);
        ASSERT_NE(inserted, Root);
        Parms = inserted->GetParameters();
        ASSERT_NE(Parms, nullptr);
    }
    void Mouse(QEvent::Type type, int time, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        MouseOnRow(Row, type, TimeLineX(time, nullptr, 0), Qt::LeftButton, modifiers, nullptr, false);
        QCoreApplication::processEvents();
    }
    // A press at `from`, the mouse moved to `to` and let go there: over
    // empty space this draws a new event, over an event it moves it.
    void Drag(int from, int to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        Mouse(QEvent::MouseButtonPress, from);
        Mouse(QEvent::MouseMove, to, modifiers);
        Mouse(QEvent::MouseButtonRelease, to, modifiers);
        // The fixed voicing opens its editor window on a new event; the
        // user closes it again.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != Form.get() && !qobject_cast<QMenu*>(w))
                w->close();
        QCoreApplication::processEvents();
    }
    SpanList Spans()
    {
        SpanList spans;
        std::unique_ptr<TMEIterator> it(Parms->GetTMEventEnumerator());
        for (TMEvent* e = it ? it->First() : nullptr; e; e = it->Next())
            spans.emplace_back(e->Time, e->Duration);
        return spans;
    }

    QTreeWidgetItem* Row = nullptr;
    TAbstrParameters* Parms = nullptr;
};

TEST_F(MeterDrag, OverlapsAreMendedAsTheMetersDo)
{
    struct Step {
        int From, To;
        bool Ctrl;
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
        {"a drag cuts no event below 120 ticks, so an overlap may stay",
         {{0, 1000, false}, {1500, 2500, false}, {500, 1440, false}},
         {{1440, 120}, {1500, 1000}}},
        {"a drag leaves the events before the moved one",
         {{0, 1000, false}, {2000, 2500, false}, {2200, 500, false}},
         {{0, 1000}, {500, 500}}},
        {"a Ctrl-drag packs the later events end to end",
         {{0, 1000, false}, {2000, 2500, false}, {3000, 3500, false}, {500, 200, true}},
         {{200, 1000}, {1200, 500}, {1700, 500}}},
        {"a Ctrl-drag cuts an earlier event at the moved one",
         {{0, 1000, false}, {2000, 3000, false}, {2500, 600, true}},
         {{0, 600}, {600, 1000}}},
        {"a Ctrl-drag cuts an earlier event to 120 ticks at least",
         {{0, 1000, false}, {2000, 3000, false}, {2500, 60, true}},
         {{0, 120}, {60, 1000}}},
        // The event between is cut to 120 ticks; the first one, clear of the
        // moved event, keeps its end (the rule of each to the next gave
        // (0, 1000) here).
        {"a Ctrl-drag leaves an earlier event that clears the moved one",
         {{0, 1100, false}, {2000, 2600, false}, {2300, 1000, false}, {3000, 3500, false}, {3200, 1100, true}},
         {{0, 1100}, {1000, 120}, {1100, 500}}},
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
            for (const Step& s : c.Steps)
                Drag(s.From, s.To, s.Ctrl ? Qt::ControlModifier : Qt::NoModifier);
            EXPECT_EQ(Spans(), c.Expected);
        }
}

}  // namespace
