// The free meter's event editor driven by clicks and keys: the base unit
// image it shows, the pattern fitted to the bar, the up-down on the focused
// weight, Reset, and the pattern record it saves to and loads from the
// database.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <functional>

#include "fakepatterndb.h"
#include "freemeterworld.h"
#include "kvdurationbutton.h"
#include "metricform.h"

using namespace kvblock;
using namespace kvfreemeter;

namespace {

class MetricsForm : public FreeMeterWorld {
protected:
    void SetUp() override
    {
        FreeMeterWorld::SetUp();
        Factory.DBConnection = &DB;
    }
    void Open(TMetricStructure& s)
    {
        Form = std::make_unique<TMetricsForm>(*Algo, s);
        Form->show();
    }
    template <class T>
    T* Find(const char* name) const { return Form->findChild<T*>(QLatin1String(name)); }
    void Trigger(const char* item) { Find<QAction>(item)->trigger(); }
    QStringList Row(int row) const
    {
        auto* grid = Find<QTableWidget>("Grid");
        QStringList cells;
        for (int c = 0; c < grid->columnCount(); ++c)
            cells << grid->item(row, c)->text();
        return cells;
    }
    void ClickWeight(int column)
    {
        auto* grid = Find<QTableWidget>("Grid");
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(1, column)).center());
    }

    FakePatternDB DB;
    std::unique_ptr<TMetricsForm> Form;
};

}  // namespace

// Showing fits what it shows, never the event: a base unit off the menu
// shows the quarter note's picture and a pattern the bar cannot reach shows
// its first 32 weights, or one weight and a 1; the event keeps its own.
TEST_F(MetricsForm, ShowingFitsWhatItShowsAndLeavesTheEventAsItIs)
{
    struct Case {
        const char* name;
        int baseUnit;
        std::vector<int16_t> weights;
        int image;
        int length;
        QStringList firstWeights;
    };
    const Case cases[] = {
        {"defaults", 120, std::vector<int16_t>(8, 1), 10, 8, {"1", "1"}},
        {"a base unit off the menu", 100, {2, 1}, 7, 2, {"2", "1"}},
        {"forty weights", 480, std::vector<int16_t>(40, 3), 4, 32, {"3", "3"}},
        {"one weight", 60, {5}, 13, 2, {"5", "1"}},
        {"no weight", 40, {}, 14, 2, {"1", "1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMetricStructure s;
        s.BaseUnit = c.baseUnit;
        s.Weights = c.weights;
        s.MaxWeight = 7;
        Open(s);
        EXPECT_EQ(s.BaseUnit, c.baseUnit);
        EXPECT_EQ(s.Weights, c.weights);
        EXPECT_EQ(s.MaxWeight, 7);
        EXPECT_EQ(Find<kvplugin::TDurationButton>("BaseDuration")->ImageIndex(), c.image);
        EXPECT_EQ(Find<QSlider>("LengthBar")->value(), c.length);
        EXPECT_EQ(Find<QLabel>("Label1")->text(), QString::number(c.length));
        EXPECT_EQ(Find<QTableWidget>("Grid")->columnCount(), c.length);
        EXPECT_EQ(Row(0).first(), QStringLiteral("1"));
        EXPECT_EQ(Row(1).mid(0, 2), c.firstWeights);
        Form.reset();
        EXPECT_EQ(s.BaseUnit, c.baseUnit) << "closed";
        EXPECT_EQ(s.Weights, c.weights) << "closed";
    }
    TMetricStructure s;
    Open(s);
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Free Meter"));
    EXPECT_EQ(Form->minimumSize(), QSize(260, 260));
}

// After such an opening the user's change writes as it always did: a unit
// chosen from the menu is the event's, a move of the length bar cuts or
// extends the pattern from what the bar shows, a weight set in the cell
// shown after a single weight brings the pattern up to two, one set among
// forty changes that weight only; a name typed leaves the rest as it was.
TEST_F(MetricsForm, AChangeAfterOpeningWritesAsBefore)
{
    const std::vector<int16_t> forty(40, 3);
    struct Case {
        const char* name;
        int baseUnit;
        std::vector<int16_t> weights;
        std::function<void()> change;
        int changedUnit;
        std::vector<int16_t> changedWeights;
        int maxWeight;
    };
    const auto barKey = [this](Qt::Key key) {
        return [this, key] {
            auto* bar = Find<QSlider>("LengthBar");
            bar->setFocus();
            QTest::keyClick(bar, key);
        };
    };
    const auto raise = [this](int column) {
        return [this, column] {
            ClickWeight(column);
            QTest::keyClick(Find<QSpinBox>("UpDown"), Qt::Key_Up);
        };
    };
    std::vector<int16_t> raisedAmongForty = forty;
    raisedAmongForty[2] = 4;
    const Case cases[] = {
        {"a unit chosen", 100, {2, 1},
         [this] { Find<kvplugin::TDurationButton>("BaseDuration")->Menu()->actions()[10]->trigger(); }, 120,
         {2, 1}, 2},
        {"the bar one step shorter", 100, forty, barKey(Qt::Key_Left), 100, std::vector<int16_t>(31, 3), 3},
        {"the bar one step longer", 60, {5}, barKey(Qt::Key_Right), 60, {5, 1, 1}, 5},
        {"a weight in the cell after a single one", 60, {5}, raise(1), 60, {5, 2}, 5},
        {"a weight among forty", 100, forty, raise(2), 100, raisedAmongForty, 4},
        {"a name typed", 100, forty,
         [this] {
             auto* name = Find<QLineEdit>("RhythmName");
             name->selectAll();
             QTest::keyClicks(name, "Odd");
         },
         100, forty, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMetricStructure s;
        s.BaseUnit = c.baseUnit;
        s.Weights = c.weights;
        s.MaxWeight = *std::max_element(c.weights.begin(), c.weights.end());
        Open(s);
        c.change();
        EXPECT_EQ(s.BaseUnit, c.changedUnit);
        EXPECT_EQ(s.Weights, c.changedWeights);
        EXPECT_EQ(s.MaxWeight, c.maxWeight);
        EXPECT_EQ(Row(1), [&] {
            QStringList shown;
            for (size_t i = 0; i < std::min<size_t>(s.Weights.size(), 32); ++i)
                shown << QString::number(s.Weights[i]);
            return shown;
        }()) << "the grid shows the pattern";
        Form.reset();
    }
}

TEST_F(MetricsForm, TheUpDownRaisesTheDivisorAndNeverLowersIt)
{
    TMetricStructure s;
    Open(s);
    auto* upDown = Find<QSpinBox>("UpDown");
    EXPECT_FALSE(upDown->isVisible());
    ClickWeight(2);
    ASSERT_TRUE(upDown->isVisible());
    EXPECT_EQ(upDown->value(), 1);
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(upDown, Qt::Key_Up);
    EXPECT_EQ(s.Weights[2], 7);
    EXPECT_EQ(s.MaxWeight, 7);
    EXPECT_EQ(Row(1)[2], QStringLiteral("7"));
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(upDown, Qt::Key_Down);
    EXPECT_EQ(s.Weights[2], 1);
    EXPECT_EQ(s.MaxWeight, 7);
}

TEST_F(MetricsForm, TheBarAndTheNameWriteIntoTheEvent)
{
    TMetricStructure s;
    Open(s);
    auto* bar = Find<QSlider>("LengthBar");
    bar->setFocus();
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_EQ(s.Weights, std::vector<int16_t>(9, 1));
    QTest::keyClick(bar, Qt::Key_Home);
    EXPECT_EQ(s.Weights, std::vector<int16_t>(2, 1));
    auto* name = Find<QLineEdit>("RhythmName");
    name->selectAll();
    QTest::keyClicks(name, "Odd");
    EXPECT_EQ(s.Name, QStringLiteral("Odd"));
}

TEST_F(MetricsForm, ResetRestoresEightOnes)
{
    TMetricStructure s;
    s.Name = QStringLiteral("Mine");
    s.BaseUnit = 480;
    s.Weights = {3, 1, 2};
    s.MaxWeight = 3;
    s.Color = 0x123456;
    Open(s);
    Trigger("Reset1");
    EXPECT_EQ(s.Name, QStringLiteral("Free Meter Event"));
    EXPECT_EQ(s.BaseUnit, 120);
    EXPECT_EQ(s.Weights, std::vector<int16_t>(8, 1));
    EXPECT_EQ(s.MaxWeight, 1);
    EXPECT_EQ(s.Color, 0x9F9FFF);
    EXPECT_EQ(Find<QTableWidget>("Grid")->columnCount(), 8);
    EXPECT_EQ(Find<QLineEdit>("RhythmName")->text(), QStringLiteral("Free Meter Event"));
}

TEST_F(MetricsForm, SaveAndLoadExchangeThePatternRecord)
{
    TMetricStructure s;
    s.Name = QStringLiteral("Mine");
    s.Time = 480;
    s.Duration = 1920;
    s.BaseUnit = 240;
    s.Weights = {4, 1, 2, 1};
    s.MaxWeight = 4;
    Open(s);
    Trigger("Save1");
    EXPECT_EQ(DB.Saved, i32(240) + i32(0x9F9FFF) + i32(4) + i32(4) + i16(4) + i16(1) + i16(2) + i16(1));
    EXPECT_EQ(DB.SavedType, kFreeMeter);
    EXPECT_EQ(DB.SavedName, QStringLiteral("Mine"));
    EXPECT_EQ(Algo->GetDataID(), 77);

    DB.ToLoad = i32(480) + i32(0x123456) + i32(0) + i32(3) + i16(3) + i16(1) + i16(2);
    Trigger("Load1");
    EXPECT_EQ(s.BaseUnit, 480);
    EXPECT_EQ(s.Color, 0x123456);
    EXPECT_EQ(s.Weights, (std::vector<int16_t>{3, 1, 2}));
    EXPECT_EQ(s.MaxWeight, 3);  // raised from the stored 0 to the largest weight
    EXPECT_EQ(s.Name, QStringLiteral("Mine"));
    EXPECT_EQ(s.Time, 480);
    EXPECT_EQ(s.Duration, 1920);
    EXPECT_EQ(Find<QTableWidget>("Grid")->columnCount(), 3);

    DB.ToLoad = i32(0) + i32(0) + i32(1) + i32(0);  // a base unit of 0: refused
    Trigger("Load1");
    EXPECT_EQ(s.BaseUnit, 480);
    EXPECT_EQ(s.Weights, (std::vector<int16_t>{3, 1, 2}));
}
