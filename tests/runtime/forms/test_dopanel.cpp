// The mute/solo/record panel: its colours by mode, its buttons when the
// object has an instrument, what left and right clicks do, and that a paint
// of the panel does not paint its buttons again.
#include <QTest>

#include "dopanel.h"
#include "formsworld.h"
#include "paintcounter.h"

namespace {

QColor windowColour(const QWidget* w)
{
    return w->palette().color(QPalette::Window);
}

// A panel as the view sizes it, on an object with or without an instrument.
struct PanelFixture : ::testing::Test {
    FormsObject Parms;
    SwitchInstrument* Instrument = nullptr;  // owned by Parms
    QWidget Owner;
    int LockChanges = 0;

    std::unique_ptr<TDOPanel> Make(bool withInstrument)
    {
        if (withInstrument) {
            Instrument = new SwitchInstrument;
            Parms.SetInstrument(Instrument);
        }
        auto panel = std::make_unique<TDOPanel>(&Owner, &Parms);
        panel->resize(42, 27);
        panel->OnLockChange = [this](TDOPanel*) { ++LockChanges; };
        panel->show();
        return panel;
    }
};

}  // namespace

TEST_F(PanelFixture, ColourFollowsTheMode)
{
    struct Case {
        const char* name;
        int mode;
        QColor colour;
    };
    const Case cases[] = {
        {"replace", 1, QColor(192, 192, 192)},
        {"merge", 2, QColor(128, 128, 128)},
        {"arrange", 3, QColor(255, 255, 0)},
        {"off", 4, QColor(255, 0, 0)},
    };
    auto panel = Make(false);
    EXPECT_EQ(panel->width(), 42);
    for (const Case& c : cases) {
        panel->SetMode(c.mode);
        panel->grab();  // painting applies the state
        EXPECT_EQ(panel->GetMode(), c.mode) << c.name;
        EXPECT_EQ(windowColour(panel.get()), c.colour) << c.name;
    }
}

TEST_F(PanelFixture, StartsWithTheObjectsModeAndHidden)
{
    Parms.CompositionMode = TAbstrParameters::cmMerge;
    TDOPanel panel(&Owner, &Parms);
    EXPECT_FALSE(panel.isVisibleTo(&Owner));
    EXPECT_EQ(panel.GetMode(), 2);
    EXPECT_EQ(windowColour(&panel), QColor(128, 128, 128));
}

TEST_F(PanelFixture, NoInstrumentNoButtonsAndRightClicksOpenNothing)
{
    auto panel = Make(false);
    EXPECT_EQ(panel->MutePanel, nullptr);
    EXPECT_EQ(panel->SoloPanel, nullptr);
    EXPECT_EQ(panel->RecordPanel, nullptr);
    EXPECT_TRUE(panel->findChildren<QFrame*>().isEmpty());
    QTest::mouseClick(panel.get(), Qt::RightButton, {}, QPoint(20, 20));
    EXPECT_EQ(panel->GetMode(), 1) << "a right click does not step the mode";
}

TEST_F(PanelFixture, ButtonsSitWhereTheTableSays)
{
    auto panel = Make(true);
    struct Case {
        const char* name;
        QFrame* button;
        QRect geometry;
        const char* hint;
    };
    const Case cases[] = {
        {"mute", panel->MutePanel, QRect(2, 3, 12, 14), "Mute"},
        {"solo", panel->SoloPanel, QRect(15, 3, 12, 14), "Solo"},
        {"record", panel->RecordPanel, QRect(28, 3, 12, 14), "Record"},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.button, nullptr) << c.name;
        EXPECT_EQ(c.button->geometry(), c.geometry) << c.name;
        EXPECT_EQ(c.button->toolTip(), QString::fromLatin1(c.hint)) << c.name;
        EXPECT_EQ(c.button->frameShadow(), QFrame::Raised) << c.name;
    }
}

// The panel's lowered outer and raised inner bevel: dark then light at the
// top left, light then dark at the bottom right; its letters in the small font.
TEST_F(PanelFixture, APanelHasTwoBevelsAndTheSmallFont)
{
    auto panel = Make(true);
    EXPECT_EQ(panel->font().pointSize(), 4);
    EXPECT_EQ(panel->MutePanel->font().pointSize(), 4);
    const QImage shot = panel->grab().toImage();
    const auto lightness = [&](int x, int y) { return shot.pixelColor(x, y).lightness(); };
    const int w = shot.width(), h = shot.height();
    const int inside = lightness(w / 2, h - 5);
    EXPECT_LT(lightness(w / 2, 0), lightness(w / 2, 1));          // the outer edge lowered, the inner raised
    EXPECT_GT(lightness(w / 2, h - 1), lightness(w / 2, h - 2));
    EXPECT_LT(lightness(0, h / 2), lightness(1, h / 2));
    EXPECT_GE(lightness(1, h / 2), inside);
}

TEST_F(PanelFixture, ClickOnAnObjectInOffTurnsItSilver)
{
    Parms.CompositionMode = TAbstrParameters::cmOff;
    auto panel = Make(false);
    EXPECT_EQ(windowColour(panel.get()), QColor(255, 0, 0));
    QTest::mouseClick(panel.get(), Qt::LeftButton, {}, QPoint(20, 22));
    panel->grab();
    EXPECT_EQ(panel->GetMode(), 1);
    EXPECT_EQ(Parms.GetCompositionMode(), TAbstrParameters::cmReplace);
    EXPECT_EQ(windowColour(panel.get()), QColor(192, 192, 192));
    EXPECT_EQ(LockChanges, 1);
}

TEST_F(PanelFixture, MuteTwiceSwitchesOnAndOffAndEndsRaised)
{
    auto panel = Make(true);
    QTest::mouseClick(panel->MutePanel, Qt::LeftButton);
    EXPECT_TRUE(Instrument->Mute);
    EXPECT_EQ(panel->MutePanel->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(windowColour(panel->MutePanel), QColor(Qt::yellow));
    QTest::mouseClick(panel->MutePanel, Qt::LeftButton);
    EXPECT_FALSE(Instrument->Mute);
    EXPECT_EQ(panel->MutePanel->frameShadow(), QFrame::Raised);
    EXPECT_EQ(LockChanges, 0) << "the buttons are not the panel";
    EXPECT_EQ(panel->GetMode(), 1) << "nor do they step the mode";
}

TEST_F(PanelFixture, SoloAndRecordSwitchTheirSettings)
{
    auto panel = Make(true);
    QTest::mouseClick(panel->SoloPanel, Qt::LeftButton);
    QTest::mouseClick(panel->RecordPanel, Qt::LeftButton);
    EXPECT_TRUE(Instrument->Solo);
    EXPECT_TRUE(Instrument->Record);
    EXPECT_FALSE(Instrument->Mute);
    EXPECT_EQ(windowColour(panel->SoloPanel), QColor(0, 255, 0));
    EXPECT_EQ(windowColour(panel->RecordPanel), QColor(Qt::red));
}

TEST_F(PanelFixture, PaintingShowsSettingsChangedElsewhere)
{
    auto panel = Make(true);
    Instrument->Record = true;
    panel->grab();
    EXPECT_EQ(panel->RecordPanel->frameShadow(), QFrame::Sunken);
}

TEST_F(PanelFixture, RightClickOpensTheInstrumentOnce)
{
    auto panel = Make(true);
    QTest::mouseClick(panel.get(), Qt::RightButton, {}, QPoint(20, 22));
    EXPECT_EQ(Instrument->Editors, 1);
    EXPECT_EQ(LockChanges, 1);
    EXPECT_EQ(panel->GetMode(), 1);
}

// The view paints a panel on every row: a paint of the panel that shows what
// is already shown leaves the buttons alone, rather than asking each to
// paint again.
TEST_F(PanelFixture, APaintAsksNoButtonToPaintAgain)
{
    auto panel = Make(true);
    Owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Owner));
    QCoreApplication::processEvents();
    PaintCounter panelPaints, mutePaints;
    panel->installEventFilter(&panelPaints);
    panel->MutePanel->installEventFilter(&mutePaints);
    panel->update();
    for (int i = 0; i < 5; ++i)  // a paint asked for during a paint waits for the next round
        QCoreApplication::processEvents();
    EXPECT_EQ(panelPaints.Paints, 1);
    EXPECT_EQ(mutePaints.Paints, 0) << "the button shows what it showed";
}
