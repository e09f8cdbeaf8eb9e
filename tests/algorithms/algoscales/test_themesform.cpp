// "Algorithmic Scales", driven offscreen with mouse clicks through the
// object's EditTMEvent: the modal run is replaced by a script that shows the
// form, works its controls and closes it with "Ok".
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "harmonydb.h"
#include "notetrackworld.h"
#include "qtenvironment.h"
#include "scriptedsink.h"
#include "themeparms.h"
#include "themesform.h"

using namespace kvalgoscales;

namespace {

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_algoscalesform"));

class ScalesForm : public NoteTrackWorld {
protected:
    void SetUp() override
    {
        NoteTrackWorld::SetUp();
        kvSetMessageSink(&Scripted);
        Factory.DBConnection = &DB;
        Place(Algo);
        Event = static_cast<TThemeEvent*>(Algo.NewTMEvent(0, 3840));
    }
    void TearDown() override
    {
        Factory.DBConnection = nullptr;
        NoteTrackWorld::TearDown();
    }
    void Edit(std::function<void(TThemeForm&)> steps)
    {
        Scripted.Script = [steps](QDialog* dialog) {
            auto* form = dynamic_cast<TThemeForm*>(dialog);
            ASSERT_TRUE(form);
            form->show();
            form->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(form));
            steps(*form);
            QTest::mouseClick(form->CloseBtn, Qt::LeftButton);
        };
        Algo.EditTMEvent(Event);
    }
    static void Click(QWidget* w, Qt::MouseButton button = Qt::LeftButton)
    {
        w->window()->findChild<QTabWidget*>()->setCurrentWidget(w->parentWidget());
        QTest::mouseClick(w, button, {}, QPoint(6, w->height() / 2));
    }

    ScriptedSink Scripted;
    PickingDB DB;
    TThemeParms Algo{&Factory, kScalesTypeID, kScalesFlags};
    TThemeEvent* Event = nullptr;
};

}  // namespace

TEST_F(ScalesForm, ScalesArePickedAndTheFirstAndLastReleaseEachOther)
{
    Edit([](TThemeForm& f) {
        Click(f.CCD[0]);
        EXPECT_EQ(f.CCD[0]->text(), QStringLiteral("Minor"));
        Click(f.CCD[7]);
        EXPECT_FALSE(f.CCD[0]->isChecked());
        Click(f.CCD[0]);
        EXPECT_FALSE(f.CCD[7]->isChecked());
    });
    EXPECT_EQ(Event->ScaleTypeList, std::vector<uint8_t>{0});
    EXPECT_EQ(Event->ScaleTypes[0].Intervals, (std::vector<uint8_t>{0, 3, 7}));
    EXPECT_EQ(Event->ScaleTypes[7].Name, QStringLiteral("Minor")) << "a group release keeps the pick";
}

TEST_F(ScalesForm, NothingPressedLeavesTheTypeListEmptyAndRightClickSetsTheStart)
{
    Edit([](TThemeForm& f) {
        Click(f.findChild<QCheckBox*>(QStringLiteral("CB1")));
        Click(f.findChild<QCheckBox*>(QStringLiteral("CB6")), Qt::RightButton);
    });
    EXPECT_TRUE(Event->ScaleTypeList.empty());
    EXPECT_EQ(Event->RootSteps, std::vector<uint8_t>{5}) << "nothing ticked";
    EXPECT_EQ(Event->StartRoot, 6);
}

TEST_F(ScalesForm, AlgorithmicCyclesIsTickedBesideTheDefaultRadioItem)
{
    Event->RootMode = 3;
    Event->BeatMode = 7;
    Edit([](TThemeForm& f) {
        EXPECT_TRUE(f.AlgorithmicCycles1->isChecked());
        EXPECT_TRUE(f.ChordRoots1->isChecked());
        EXPECT_TRUE(f.AnyBeat->isChecked());
        f.AlgorithmicRoots1->trigger();
        EXPECT_TRUE(f.AlgorithmicCycles1->isChecked()) << "no radio item clears it";
    });
    EXPECT_EQ(Event->RootMode, 2);
    EXPECT_EQ(Event->BeatMode, 0);
}
