// The Fourier mapper's editor, opened through ShowEditor and driven with the
// mouse and keys: its groups and texts, the controls showing the object's
// fields (a weight a bar wrote reopens at the same position) and setting
// them, and the form freed when it closes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "algoparms.h"
#include "algoparmsform.h"
#include "attractorworld.h"
#include "qtenvironment.h"

using namespace kvfourier;

namespace {

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_fourierform", true));

// Builds a world whose track holds two variables, Pitch and Volume, which become the form's two
// variable rows. It also adds a Fourier mapper named to match the title the first test expects.
class FourierForm : public AttractorWorld {
protected:
    void SetUp() override
    {
        AttractorWorld::SetUp();
        AddTrack({QStringLiteral("Pitch"), QStringLiteral("Volume")});
        Algo = std::make_unique<TAlgoParms>(&Factory, kWav0, kFourierFlags);
        Algo->SetName(QStringLiteral("Fourier Mapper"));
        Place(*Algo);
    }
    void TearDown() override
    {
        // The object goes first, and any form still open goes with it. The flush then deletes
        // forms that a close only queued for deletion, before the world they live in is torn down.
        Algo.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AttractorWorld::TearDown();
    }
    // Opens the object's editor through the world. Each test asserts on the result, so a null form
    // fails the test instead of crashing it.
    TAlgoParmsForm* Open() { return OpenedForm<TAlgoParmsForm>(*Algo); }

    // Held by pointer so a test can destroy the object partway through, as ClosingFreesTheForm
    // does.
    std::unique_ptr<TAlgoParms> Algo;
};

}  // namespace

TEST_F(FourierForm, TheFormShowsItsGroupsAndTexts)
{
    TAlgoParmsForm* form = Open();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Fourier Mapper"));
    EXPECT_EQ(form->minimumSize(), QSize(400, 300));
    QStringList titles;
    for (int n = 0; n < 4; ++n)
        titles << form->Group(n)->title();
    EXPECT_EQ(titles, (QStringList{"Pattern Length (Measures)", "Component Frequency Relationship",
                                   "Component Weights", "Component Phase Shift (%)"}));
    int groups = 0;
    for (int n = 0; n < 4; ++n)
        groups += form->Group(n)->sizeHint().height();
    // The form is as tall as its four groups' size hints plus 85, but never under 300: groups
    // summing to 260 give 345, and groups summing to 180 give 300.
    EXPECT_EQ(form->height(), std::max(300, groups + 85));
    QStringList ratios;
    for (QAbstractButton* b : form->RatioButtons()->buttons())
        ratios << b->text();
    // The button ids follow the ratios in steps of 0.5 from 1.5. The later tests show this: ratio
    // 2.5 checks id 2, and clicking id 3 sets 3.0.
    EXPECT_EQ(ratios, (QStringList{"1.5 x", "2.0 x", "2.5 x", "3.0 x", "3.5 x"}));
    EXPECT_EQ(form->PatternBar()->toolTip(), QStringLiteral("Base Frequency (measures)"));
    EXPECT_EQ(form->PatternBar()->minimum(), 2);
    EXPECT_EQ(form->PatternBar()->maximum(), 32);
    // Phases run from -100 in steps of 5, so two Down presses from 0 give -10 in
    // TheControlsSetTheFields.
    EXPECT_EQ(form->PhaseBox(0)->minimum(), -100);
    EXPECT_EQ(form->PhaseBox(0)->singleStep(), 5);
    EXPECT_EQ(qobject_cast<QGroupBox*>(form->VariableList()->parentWidget())->title(),
              QStringLiteral("Composition Variables"));

    auto* menus = form->findChild<QMenuBar*>();
    ASSERT_TRUE(menus);
    QStringList items;
    for (QAction* a : menus->actions())
        items << a->text();
    EXPECT_EQ(items, (QStringList{"Help", "About"}));
    // Triggering the second item, About, leaves its text as the first message in the world's sink.
    menus->actions()[1]->trigger();
    EXPECT_EQ(Sink.Messages.value(0), QStringLiteral("Korvane Fourier Mapper v2.5"));
}

TEST_F(FourierForm, TheControlsShowTheFieldsAndWriteNothingBack)
{
    const float weights[kComponents] = {1.0f, 0.85f, 0.5f, 0.0f, 0.3f};
    for (int k = 0; k < kComponents; ++k) {
        Algo->SetWeight(k, weights[k]);
        Algo->SetPhase(k, 10 * k - 20);
    }
    Algo->SetPatternLength(6);
    Algo->SetRatio(2.5f);
    Algo->SetControlVariableSelected(1, true);
    TAlgoParmsForm* form = Open();
    ASSERT_TRUE(form);
    // Positions count down from the top in steps of 0.05, with position = (1 - weight) × 20: 0.85
    // gives 3, 0.3 gives 14, and 0 gives the last position, 20.
    const int positions[kComponents] = {0, 3, 10, 20, 14};
    const char* labels[kComponents] = {"1.00", "0.85", "0.50", "0.00", "0.30"};
    for (int k = 0; k < kComponents; ++k) {
        EXPECT_EQ(form->WeightBar(k)->value(), positions[k]) << k;
        EXPECT_EQ(form->WeightLabel(k)->text(), QLatin1String(labels[k])) << k;
        // Opening the form must leave the stored weights untouched: showing 0.85 at position 3
        // writes no value back.
        EXPECT_EQ(Algo->GetWeight(k), weights[k]) << k;
        EXPECT_EQ(form->PhaseBox(k)->value(), 10 * k - 20) << k;
    }
    EXPECT_EQ(form->PatternBar()->value(), 6);
    EXPECT_EQ(form->PatternLabel()->text(), QStringLiteral("6"));
    // Ratio 2.5 is the third of the five choices, so its id is 2.
    EXPECT_EQ(form->RatioButtons()->checkedId(), 2);
    ASSERT_EQ(form->VariableList()->count(), 2);
    // Only variable 1 was selected, so only the second row is checked.
    EXPECT_EQ(form->VariableList()->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(form->VariableList()->item(1)->checkState(), Qt::Checked);
}

TEST_F(FourierForm, TheControlsSetTheFields)
{
    TAlgoParmsForm* form = Open();
    ASSERT_TRUE(form);
    // A weight bar one step down from the top: 0.95; to the bottom: 0.
    QTest::keyClick(form->WeightBar(1), Qt::Key_Down);
    EXPECT_FLOAT_EQ(Algo->GetWeight(1), 0.95f);
    EXPECT_EQ(form->WeightLabel(1)->text(), QStringLiteral("0.95"));
    QTest::keyClick(form->WeightBar(2), Qt::Key_End);
    EXPECT_EQ(Algo->GetWeight(2), 0.0f);

    // End moves the pattern bar to its maximum of 32 measures, which the label then shows.
    QTest::keyClick(form->PatternBar(), Qt::Key_End);
    EXPECT_EQ(Algo->GetPatternLength(), 32);
    EXPECT_EQ(form->PatternLabel()->text(), QStringLiteral("32"));

    QTest::mouseClick(form->RatioButtons()->button(3), Qt::LeftButton);
    EXPECT_EQ(Algo->GetRatio(), 3.0f);
    EXPECT_EQ(form->RatioButtons()->checkedId(), 3);

    // The boxes start at phase 0 here, and each Down press subtracts one step of 5.
    QTest::keyClick(form->PhaseBox(4), Qt::Key_Down);
    QTest::keyClick(form->PhaseBox(4), Qt::Key_Down);
    EXPECT_EQ(Algo->GetPhase(4), -10);
    QTest::keyClicks(form->PhaseBox(4), "7");
    EXPECT_EQ(Algo->GetPhase(4), -10);  // the edit is read only

    QListWidget* list = form->VariableList();
    const QRect row = list->visualItemRect(list->item(0));
    // A click 10 pixels in from the left of the first row, at its middle height, checks that row
    // and selects variable 0 on the object.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 10, row.center().y()));
    EXPECT_TRUE(Algo->GetControlVariableSelected(0));

    // A weight the bar wrote reopens at the same position.
    QTest::keyClick(form->WeightBar(0), Qt::Key_Down);
    QTest::keyClick(form->WeightBar(0), Qt::Key_Down);
    QTest::keyClick(form->WeightBar(0), Qt::Key_Down);
    // BitBtn1 closes the form, but its deletion is only queued, so the flush removes it before a
    // new form is opened.
    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("BitBtn1")), Qt::LeftButton);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TAlgoParmsForm* again = Open();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->WeightBar(0)->value(), 3);
    EXPECT_EQ(again->WeightBar(1)->value(), 1);
    // The object keeps the pattern length set through the bar, and the new form shows it.
    EXPECT_EQ(again->PatternBar()->value(), 32);
}

TEST_F(FourierForm, ClosingFreesTheForm)
{
    // A QPointer clears itself when the form is deleted, so it tells whether the close really
    // freed the form.
    QPointer<TAlgoParmsForm> form = Open();
    ASSERT_TRUE(form);
    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("BitBtn1")), Qt::LeftButton);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
    // An open form goes with its object.
    form = Open();
    ASSERT_TRUE(form);
    // Destroying the object deletes its open form at once, with no posted events to flush.
    Algo.reset();
    EXPECT_TRUE(form.isNull());
}
