// The contour editor "Melody Contours", opened modally through the message
// sink's launcher and driven with real mouse events: strokes in the three
// modes, the whole-contour tools, the grid resolutions, and the pattern
// record saved and loaded through a recording database and through the real
// pattern repository with nothing stored.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "algoparms.h"
#include "algoprmsform.h"
#include "fakepatterndb.h"
#include "kvalgoform.h"
#include "kvcmpdatadb.h"
#include "notetrackworld.h"
#include "scriptedsink.h"

using namespace kvblock;
using namespace kvcontours;

namespace {

// The cells as a record stores them: each cell's two bytes, in order.
QByteArray cellBytes(const std::vector<int16_t>& cells)
{
    QByteArray out;
    for (int16_t c : cells)
        out += i16(c);
    return out;
}

// Fixture holding a contour event from 0 to 1920. Its editor opens through the scripted sink and
// saves to and loads from the recording database.
class ContoursForm : public NoteTrackWorld {
protected:
    void SetUp() override
    {
        NoteTrackWorld::SetUp();
        kvSetMessageSink(&Dialogs);
        // This is set before the object is built, because the factory is handed to it.
        Factory.DBConnection = &DB;
        Algo = std::make_unique<TAlgoParms>(&Factory, kCntr, kContoursFlags);
        Contour = static_cast<TRhythm*>(Algo->NewTMEvent(0, 1920));
        // Dialogs opened while the event was being created are not counted.
        Dialogs.Dialogs.clear();
    }
    void TearDown() override
    {
        // The object is destroyed before the world it was built in.
        Algo.reset();
        NoteTrackWorld::TearDown();
    }
    // Opens the editor on the contour as the view does and runs `drive` on
    // the shown form; the Ok button closes it.
    void Edit(const std::function<void(TAlgoParmsForm&)>& drive)
    {
        bool ran = false;
        // The sink runs this when EditTMEvent opens the editor; the form is shown and exposed so
        // that real mouse events reach the grid.
        Dialogs.Script = [&](QDialog* dialog) {
            auto* form = dynamic_cast<TAlgoParmsForm*>(dialog);
            ASSERT_TRUE(form);
            form->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
            drive(*form);
            // BitBtn1 is the Ok button and must close the form.
            QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("BitBtn1")), Qt::LeftButton);
            EXPECT_FALSE(form->isVisible());
            ran = true;
        };
        Algo->EditTMEvent(Contour);
        // ran stays false if the editor never reached the sink.
        EXPECT_TRUE(ran);
    }
    // The centre of a cell, in the grid's own coordinates.
    static QPoint At(TAlgoParmsForm& form, int column, int row) { return form.Grid()->CellRect(column, row).center(); }
    // A stroke: a press on the first cell, a move to each further one, a release.
    static void Stroke(TAlgoParmsForm& form, const std::vector<QPoint>& points)
    {
        QWidget* grid = form.Grid();
        QTest::mousePress(grid, Qt::LeftButton, {}, points.front());
        for (size_t i = 1; i < points.size(); ++i)
            QTest::mouseMove(grid, points[i]);
        QTest::mouseRelease(grid, Qt::LeftButton, {}, points.back());
    }
    static void Click(TAlgoParmsForm& form, const char* button)
    {
        auto* b = form.findChild<QToolButton*>(QLatin1String(button));
        ASSERT_TRUE(b) << button;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    static void Trigger(TAlgoParmsForm& form, const char* item)
    {
        auto* a = form.findChild<QAction*>(QLatin1String(item));
        ASSERT_TRUE(a) << item;
        a->trigger();
    }
    // Primary values of the cells from..to, both ends included.
    std::vector<int> Primaries(int from, int to) const
    {
        std::vector<int> out;
        for (int c = from; c <= to; ++c)
            out.push_back(PrimaryOf(Contour->Cells[size_t(c)]));
        return out;
    }

    ScriptedSink Dialogs;
    FakePatternDB DB;
    std::unique_ptr<TAlgoParms> Algo;
    TRhythm* Contour = nullptr;
};

TEST_F(ContoursForm, TheFormShowsTheContourItsToolsAndItsVersion)
{
    Contour->Name = QStringLiteral("Rise");
    Contour->Color = 0x123456;
    Edit([&](TAlgoParmsForm& form) {
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Rise"));
        EXPECT_EQ(form.findChild<QLineEdit*>(QStringLiteral("EventName"))->text(), QStringLiteral("Rise"));
        EXPECT_EQ(form.findChild<kvplugin::TColorPanel*>(QStringLiteral("EventColor"))->GetColor(), 0x123456);
        EXPECT_EQ(form.Grid()->RowCount(), 49);
        EXPECT_EQ(form.Grid()->ColumnCount(), 64);
        // Cell size is the grid's size shared out over 64 columns and 49 rows, rounded down.
        EXPECT_EQ(form.Grid()->ColumnWidth(), form.Grid()->width() / 64);
        EXPECT_EQ(form.Grid()->RowHeight(), form.Grid()->height() / 49);
        EXPECT_EQ(form.minimumSize(), QSize(290, 320));
        const std::pair<const char*, const char*> tools[] = {
            {"Melody", "Draw primary major melody contour"}, {"Bar", "Draw secondary contour"},
            {"Erase", "Erase secondary contour"},           {"Reverse", "Reverse contour"},
            {"Swap", "Swap primary and secondary contours"}, {"Invert M", "Invert primary contour"},
            {"InvertB", "Invert secondary contour"},
        };
        std::vector<QImage> pictures;
        // There are seven buttons, ToolButton1 to ToolButton7, and only the first, primary
        // drawing, is pressed at the start.
        for (int i = 0; i < 7; ++i) {
            auto* b = form.findChild<QToolButton*>(QStringLiteral("ToolButton%1").arg(i + 1));
            ASSERT_TRUE(b) << i;
            EXPECT_EQ(b->text(), QLatin1String(tools[i].first)) << i;
            EXPECT_EQ(b->toolTip(), QLatin1String(tools[i].second)) << i;
            EXPECT_EQ(b->isChecked(), i == 0) << i;
            // A 39 x 30 button showing its own picture, the caption kept for the hint's sake.
            EXPECT_EQ(b->size(), QSize(39, 30)) << i;
            EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonIconOnly) << i;
            ASSERT_FALSE(b->icon().isNull()) << i;
            pictures.push_back(b->icon().pixmap(b->iconSize()).toImage());
            // Each picture differs from the pictures of every button before it.
            for (int j = 0; j < i; ++j)
                EXPECT_NE(pictures[size_t(j)], pictures.back()) << j << " and " << i;
        }
        EXPECT_EQ(form.GetMode(), 1);
        // The About message, the plugin's name and version, is read from the sink after the form
        // has closed.
        Trigger(form, "AboutItem");
        // The name typed here is a pattern's name, never the event's.
        QTest::keyClicks(form.findChild<QLineEdit*>(QStringLiteral("EventName")), "x");
    });
    EXPECT_EQ(Dialogs.Messages, QStringList{QStringLiteral("Contours v5.0")});
    EXPECT_EQ(Contour->Name, QStringLiteral("Rise"));
}

TEST_F(ContoursForm, StrokesDrawFromLeftToRightInTheChosenMode)
{
    struct Case {
        const char* name;
        const char* tool;
        std::vector<std::pair<int, int>> points;  // (column, row)
        std::vector<int16_t> before, after;       // cells 10 to 14
        int mode;
    };
    const std::vector<int16_t> blank(5, kBlankCell);
    const std::vector<int16_t> mixed{0x1814, 0x0C20, 0x1800, 0x2A01, 0x1010};
    // The high byte of a cell takes the row drawn in primary mode, and the low byte the row drawn
    // in secondary mode. A primary line from row 30 to row 22 over five columns steps by 2: 30,
    // 28, 26, 24, 22, so 0x1E00 down to 0x1600. The secondary line does the same in the low byte,
    // 2 to 10.
    const Case cases[] = {
        {"a primary line", "ToolButton1", {{10, 30}, {14, 22}}, blank, {0x1E00, 0x1C00, 0x1A00, 0x1800, 0x1600}, 1},
        {"a secondary line", "ToolButton2", {{10, 2}, {14, 10}}, blank, {0x1802, 0x1804, 0x1806, 0x1808, 0x180A}, 2},
        {"erasing the secondary rows", "ToolButton3", {{10, 5}, {14, 40}}, mixed,
         {0x1800, 0x0C00, 0x1800, 0x2A00, 0x1000}, 3},
        {"a secondary line through row 0 removes it", "ToolButton2", {{10, 0}, {12, 0}}, mixed,
         {0x1800, 0x0C00, 0x1800, 0x2A01, 0x1010}, 2},
        {"moving left only moves the start", "ToolButton1", {{14, 40}, {10, 2}, {11, 4}}, blank,
         {0x0200, 0x0400, 0x1800, 0x1800, 0x1800}, 1},
        {"a move within a column writes the earlier row", "ToolButton1", {{12, 40}, {12, 3}}, blank,
         {0x1800, 0x1800, 0x2800, 0x1800, 0x1800}, 1},
    };
    // Erasing sets each crossed cell's low byte to 0, whatever rows the stroke passes. In
    // secondary mode row 0 also writes 0, so columns 10 to 12 lose their secondary value. A move
    // left of the press only moves the start, so the line runs from (10, 2) to (11, 4). Within one
    // column the first row, 40, is kept.
    for (const Case& c : cases) {
        // All cases share one contour, so each case first writes its own cells 10 to 14.
        std::copy(c.before.begin(), c.before.end(), Contour->Cells.begin() + 10);
        Edit([&](TAlgoParmsForm& form) {
            Click(form, c.tool);
            EXPECT_EQ(form.GetMode(), c.mode) << c.name;
            std::vector<QPoint> points;
            for (const auto& [column, row] : c.points)
                points.push_back(At(form, column, row));
            Stroke(form, points);
        });
        EXPECT_EQ(std::vector<int16_t>(Contour->Cells.begin() + 10, Contour->Cells.begin() + 15), c.after) << c.name;
        // Every cell outside 10 to 14 stays blank: 64 − 5 = 59 of them.
        EXPECT_EQ(std::count(Contour->Cells.begin(), Contour->Cells.end(), kBlankCell),
                  59 + std::count(c.after.begin(), c.after.end(), kBlankCell))
            << c.name;
        // Blanked again for the next case.
        std::fill(Contour->Cells.begin(), Contour->Cells.end(), kBlankCell);
    }
}

TEST_F(ContoursForm, AStrokeFromOutsideTheCellsOrWithTheRightButtonWritesNothing)
{
    Edit([&](TAlgoParmsForm& form) {
        QWidget* grid = form.Grid();
        // One pixel past the 64th column: still inside the grid widget, but on no cell.
        const QPoint outside(form.Grid()->ColumnWidth() * 64 + 1, 5);
        ASSERT_LT(outside.x(), grid->width());
        // A press off the cells starts no stroke, so the move to (20, 3) writes nothing. A
        // right-button stroke writes nothing either.
        QTest::mousePress(grid, Qt::LeftButton, {}, outside);
        QTest::mouseMove(grid, At(form, 20, 3));
        QTest::mouseRelease(grid, Qt::LeftButton, {}, At(form, 20, 3));
        QTest::mousePress(grid, Qt::RightButton, {}, At(form, 1, 3));
        QTest::mouseMove(grid, At(form, 4, 3));
        QTest::mouseRelease(grid, Qt::RightButton, {}, At(form, 4, 3));
        // After the release a move draws nothing.
        QTest::mouseMove(grid, At(form, 30, 3));
    });
    EXPECT_EQ(Contour->Cells, std::vector<int16_t>(64, kBlankCell));
}

TEST_F(ContoursForm, TheToolsTransformTheWholeContour)
{
    const std::vector<int16_t> start{0x1814, 0x0C00, 0x3030, 0x0001, 0x2F18};
    struct Case {
        const char* name;
        std::vector<const char*> steps;
        std::vector<int16_t> cells;
    };
    // Swap exchanges the two bytes of each cell. Inverting the primary rows maps r to 48 − r, so
    // 0x0C (12) becomes 0x24 (36) and 0 becomes 0x30. Inverting the secondary rows maps s to 48 −
    // s but leaves 0 at 0, so 0x30 becomes 0 and 1 becomes 0x2F.
    const Case cases[] = {
        {"reverse", {"ToolButton4"}, {0x2F18, 0x0001, 0x3030, 0x0C00, 0x1814}},
        {"swap", {"ToolButton5"}, {0x1418, 0x0C00, 0x3030, 0x0100, 0x182F}},
        {"invert the primary rows", {"ToolButton6"}, {0x1814, 0x2400, 0x0030, 0x3001, 0x0118}},
        {"inverting the primary rows twice", {"ToolButton6", "ToolButton6"}, start},
        {"invert the secondary rows", {"ToolButton7"}, {0x181C, 0x0C00, 0x3000, 0x002F, 0x2F18}},
        {"clear", {"New1"}, std::vector<int16_t>(5, kBlankCell)},
    };
    for (const Case& c : cases) {
        Contour->Cells = start;
        Edit([&](TAlgoParmsForm& form) {
            for (const char* step : c.steps) {
                // Names starting with ToolButton are clicked; the others are menu actions that get
                // triggered.
                if (QLatin1String(step).startsWith(QLatin1String("ToolButton")))
                    Click(form, step);
                else
                    Trigger(form, step);
            }
            // The drawing mode stays.
            EXPECT_EQ(form.GetMode(), 1) << c.name;
        });
        EXPECT_EQ(Contour->Cells, c.cells) << c.name;
    }
}

TEST_F(ContoursForm, TheResolutionSetsTheCellCountFromTheLeft)
{
    struct Case {
        const char* name;
        size_t cells;
        std::vector<const char*> items;
        size_t count;
        int columns;
        size_t kept;  // cells kept from the start
    };
    // Low gives 32 cells and columns, keeping the first 32; Medium gives 64 and High 128, with
    // blank cells appended after the kept ones. High never removes cells, so 200 stay while the
    // grid shows 128 columns; Medium cuts 200 down to 64.
    const Case cases[] = {
        {"low keeps the first half", 64, {"Low1"}, 32, 32, 32},
        {"low then medium loses the right half", 64, {"Low1", "Medium1"}, 64, 64, 32},
        {"high appends", 64, {"High1"}, 128, 128, 64},
        {"high removes none", 200, {"High1"}, 200, 128, 200},
        {"medium cuts a long contour", 200, {"Medium1"}, 64, 64, 64},
    };
    for (const Case& c : cases) {
        Contour->Cells.assign(c.cells, 0x0C00);
        Edit([&](TAlgoParmsForm& form) {
            for (const char* item : c.items)
                Trigger(form, item);
            EXPECT_EQ(form.Grid()->ColumnCount(), c.columns) << c.name;
            // The column width is the grid's width shared out over the columns, and at least 1.
            EXPECT_EQ(form.Grid()->ColumnWidth(), std::max(form.Grid()->width() / c.columns, 1)) << c.name;
            EXPECT_TRUE(form.findChild<QAction*>(QStringLiteral("Medium1"))->isChecked()) << c.name;
        });
        ASSERT_EQ(Contour->Cells.size(), c.count) << c.name;
        EXPECT_EQ(size_t(std::count(Contour->Cells.begin(), Contour->Cells.end(), int16_t(0x0C00))), c.kept) << c.name;
        // Every cell after the kept ones is blank.
        EXPECT_TRUE(std::all_of(Contour->Cells.begin() + long(c.kept), Contour->Cells.end(),
                                [](int16_t cell) { return cell == kBlankCell; }))
            << c.name;
    }
}

TEST_F(ContoursForm, SavingStoresTheCountAndTheCellsUnderTheTypedName)
{
    Contour->Cells = {0x0C00, 0x1418, 0x1814};
    // The data id, 5, must survive the save.
    Algo->SetDataID(5);
    Edit([&](TAlgoParmsForm& form) {
        auto* name = form.findChild<QLineEdit*>(QStringLiteral("EventName"));
        name->selectAll();
        QTest::keyClicks(name, "Arch");
        // Save1 stores the cell count as a 32-bit integer, then each cell as 16 bits, under the
        // typed name.
        Trigger(form, "Save1");
    });
    EXPECT_EQ(DB.Saves, 1);
    EXPECT_EQ(DB.SavedType, 0x72746E43);
    EXPECT_EQ(DB.SavedName, QStringLiteral("Arch"));
    EXPECT_EQ(DB.Saved, i32(3) + i16(0x0C00) + i16(0x1418) + i16(0x1814));
    // The store's answer is not the object's data id.
    EXPECT_EQ(Algo->GetDataID(), 5);
}

TEST_F(ContoursForm, LoadingTakesTheRecordsCellsAndRefusesADamagedOne)
{
    struct Case {
        const char* name;
        QByteArray record;
        std::vector<int16_t> cells;  // after the load
    };
    const std::vector<int16_t> before{0x0C00, 0x0C00};
    // The count comes first. A record with fewer cells than its count is padded with blank cells,
    // so a count of 4096 with no cells gives 4096 blanks. An empty record, one without a whole
    // count, a negative count or a count above 4096 is refused, and the two cells stay.
    const Case cases[] = {
        {"32 cells", i32(32) + cellBytes(std::vector<int16_t>(32, 0x1418)), std::vector<int16_t>(32, 0x1418)},
        {"a short record is padded", i32(3) + i16(0x0C00), {0x0C00, kBlankCell, kBlankCell}},
        {"no cells", i32(0), {}},
        {"nothing stored", QByteArray(), before},
        {"no whole count", QByteArray("\x01\x00", 2), before},
        {"a negative count", i32(-1), before},
        {"more than 4096 cells", i32(4097), before},
        {"4096 cells", i32(4096), std::vector<int16_t>(4096, kBlankCell)},
    };
    for (const Case& c : cases) {
        Contour->Cells = before;
        DB.ToLoad = c.record;
        Edit([&](TAlgoParmsForm& form) {
            Trigger(form, "Load1");
            // The grid's columns follow the number of cells after the load, and it keeps 49 rows.
            EXPECT_EQ(form.Grid()->ColumnCount(), int(c.cells.size())) << c.name;
            EXPECT_EQ(form.Grid()->RowCount(), 49) << c.name;
        });
        EXPECT_EQ(Contour->Cells, c.cells) << c.name;
        EXPECT_EQ(Contour->Name, QStringLiteral("Contour")) << c.name;
    }
}

TEST_F(ContoursForm, TheColourPanelGivesTheEventItsColour)
{
    Edit([&](TAlgoParmsForm& form) {
        auto* panel = form.findChild<kvplugin::TColorPanel*>(QStringLiteral("EventColor"));
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->GetColor(), kContourColor);
        // The panel's signal, the one a pick in the panel sends, gives the event its colour by the
        // time the form has closed.
        emit panel->ColorChosen(0x00FF00);
    });
    EXPECT_EQ(Contour->Color, 0x00FF00);
}

// With the real pattern repository in a temporary folder.
class ContoursFormRepository : public ContoursForm {
protected:
    // Points the data folder at a temporary one, then takes the real repository's connection for
    // the factory.
    void SetUp() override
    {
        ContoursForm::SetUp();
        // If the temporary folder could not be made, the test fails before anything is stored.
        ASSERT_TRUE(Data.isValid());
        KV_SetDataFolder(Data.path().toUtf8().constData());
        Factory.DBConnection = KV_GetDBConnect();
    }
    void TearDown() override
    {
        // Away from the folder that is about to go, to one that cannot be made.
        KV_SetDataFolder("/dev/null/no-folder");
        ContoursForm::TearDown();
    }
    QTemporaryDir Data;
};

TEST_F(ContoursFormRepository, LoadingFromAnEmptyStoreSaysSoAndKeepsTheCells)
{
    Contour->Cells.assign(48, 0x0C00);
    Edit([&](TAlgoParmsForm& form) {
        Trigger(form, "Load1");
        EXPECT_EQ(form.Grid()->ColumnCount(), 48);
    });
    // The store is empty, so loading reports that through the sink; the 48 cells stay, and so do
    // the grid's 48 columns.
    EXPECT_EQ(Dialogs.Messages, QStringList{QStringLiteral("NO saved DATA exist for this component.")});
    EXPECT_EQ(Contour->Cells, std::vector<int16_t>(48, 0x0C00));
}

}  // namespace
