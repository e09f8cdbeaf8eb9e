// The dynamics editor "Dynamics": opened modally for a new envelope through
// the message sink's launcher, driven with real clicks and keys; each change
// reaches the envelope at once, and closing keeps them.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include "algoparms.h"
#include "algoprmsform.h"
#include "notetrackworld.h"
#include "scriptedsink.h"

using namespace kvdynamics;

namespace {

// Each test gets a fresh dynamics algorithm and a ScriptedSink as the message sink, so a modal
// form runs the test's Script instead of waiting for a user.
class DynamicsForm : public NoteTrackWorld {
protected:
    void SetUp() override
    {
        NoteTrackWorld::SetUp();
        // Installed before the algorithm exists, so the form opened for a new event reaches
        // Dialogs.
        kvSetMessageSink(&Dialogs);
        Algo = std::make_unique<TAlgoParms>(&Factory, kDyn0, kDynamicsFlags);
    }
    void TearDown() override
    {
        Algo.reset();
        NoteTrackWorld::TearDown();
    }
    ScriptedSink Dialogs;
    std::unique_ptr<TAlgoParms> Algo;
};

TEST_F(DynamicsForm, ANewEnvelopeOpensTheFormAndEachControlWritesItsField)
{
    TVolumeEnvelope* seen = nullptr;
    // The script runs while NewTMEvent is still inside its call, and the envelope is already in
    // the algorithm by then.
    Dialogs.Script = [&](QDialog* dialog) {
        auto* form = dynamic_cast<TAlgoParmsForm*>(dialog);
        ASSERT_TRUE(form);
        dialog->show();
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Dynamics"));
        seen = Algo->EnvelopeAt(0);
        ASSERT_TRUE(seen);
        EXPECT_TRUE(form->CurveButton(crLinear)->isChecked());
        EXPECT_TRUE(form->AdjustmentButton(atRelative)->isChecked());
        EXPECT_EQ(form->StartLabel()->text(), QStringLiteral("0 %"));
        EXPECT_EQ(form->EndLabel()->text(), QStringLiteral("100 %"));

        QTest::mouseClick(form->CurveButton(crExponential), Qt::LeftButton);
        EXPECT_EQ(seen->Curve, crExponential);
        EXPECT_FALSE(form->CurveButton(crLinear)->isChecked());
        QTest::mouseClick(form->AdjustmentButton(atAbsolute), Qt::LeftButton);
        EXPECT_EQ(seen->AdjustmentType, atAbsolute);
        form->StartBar()->setFocus();
        // Two presses on the start slider give 20, so each arrow press moves it 10 percent, and
        // the label follows.
        QTest::keyClick(form->StartBar(), Qt::Key_Right);
        QTest::keyClick(form->StartBar(), Qt::Key_Right);
        EXPECT_EQ(seen->StartPercent, 20);
        EXPECT_EQ(form->StartLabel()->text(), QStringLiteral("20 %"));
        // The end slider takes the key without being focused, and one Left press takes 100 to 90.
        QTest::keyClick(form->EndBar(), Qt::Key_Left);
        EXPECT_EQ(seen->EndPercent, 90);
        EXPECT_EQ(form->EndLabel()->text(), QStringLiteral("90 %"));

        // The about action reports through the sink, which is checked after the form closes.
        form->findChild<QAction*>(QStringLiteral("AboutItem"))->trigger();
        QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("CloseBtn")), Qt::LeftButton);
    };
    const TMEvent* made = Algo->NewTMEvent(480, 960);
    // One dialog was run, for the new envelope, and the returned event is the one the form edited.
    ASSERT_EQ(Dialogs.Dialogs.size(), 1);
    EXPECT_EQ(made, seen);
    const auto* e = static_cast<const TVolumeEnvelope*>(made);
    EXPECT_EQ(std::vector<int>({e->Time, e->Duration, e->StartPercent, e->EndPercent, e->Curve, e->AdjustmentType}),
              std::vector<int>({480, 960, 20, 90, crExponential, atAbsolute}));
    EXPECT_EQ(Dialogs.Messages, QStringList{QStringLiteral("Dynamics v5.0")});
}

TEST_F(DynamicsForm, TheFormShowsTheEnvelopeAndTheCloseBoxKeepsTheChanges)
{
    // The first script only closes the form, so the envelope keeps its defaults until its fields
    // are set directly.
    Dialogs.Script = [](QDialog* dialog) { dialog->close(); };
    auto* e = static_cast<TVolumeEnvelope*>(Algo->NewTMEvent(0, 960));
    e->StartPercent = 70;
    e->EndPercent = 30;
    e->Curve = crLogarithmic;
    e->AdjustmentType = atAbsolute;
    Dialogs.Script = [&](QDialog* dialog) {
        auto* form = dynamic_cast<TAlgoParmsForm*>(dialog);
        ASSERT_TRUE(form);
        dialog->show();
        EXPECT_EQ(form->StartBar()->value(), 70);
        EXPECT_EQ(form->EndBar()->value(), 30);
        EXPECT_EQ(form->StartLabel()->text(), QStringLiteral("70 %"));
        EXPECT_TRUE(form->CurveButton(crLogarithmic)->isChecked());
        EXPECT_TRUE(form->AdjustmentButton(atAbsolute)->isChecked());
        form->EndBar()->setFocus();
        // One Right press moves the end from 30 to 40, and closing with the close box rather than
        // CloseBtn must keep it.
        QTest::keyClick(form->EndBar(), Qt::Key_Right);
        dialog->close();
    };
    Algo->EditTMEvent(e);
    EXPECT_EQ(e->EndPercent, 40);
    EXPECT_EQ(e->StartPercent, 70);
}

}  // namespace
