// The texture editor driven by clicks and keys: rows fitted to the tracks,
// cells switched by clicks, the duration bar, columns added and kept, the
// beat items, Randomize, header drags that swap patterns, and the name taken
// on close.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTest>

#include "blockbytes.h"
#include "texturegridworld.h"
#include "themesform.h"

using namespace kvalgotexture;

namespace {

// Three tracks are added after the base setup, so each event here is fitted against three rows
// unless a test adds a fourth.
class ThemeForm : public TextureGridWorld {
protected:
    void SetUp() override
    {
        TextureGridWorld::SetUp();
        AddTrack("Piano");
        AddTrack("Bass");
        AddTrack("Drums");
    }
    // Rebuilds the algorithm's track list before the form is made, so the grid's rows follow the
    // tracks as they now stand, including any added after the event; making a new form destroys
    // the one opened before.
    void Open(TThemeEvent& e)
    {
        Algo->RebuildTracks();
        Form = std::make_unique<TThemeForm>(*Algo, e);
        Form->show();
        // Shortcuts reach only the active window.
        QApplication::setActiveWindow(Form.get());
        Grid = Form->findChild<QTableWidget*>(QStringLiteral("Grid"));
    }
    // Looks up a child of the open form by object name; call it only after Open, since Form is
    // null before.
    template <class T>
    T* Find(const char* name) const { return Form->findChild<T*>(QLatin1String(name)); }
    // Clicks the centre of the cell's visual rectangle on the viewport, which takes the grid's
    // mouse events; the cell must be in view, or the point falls outside it.
    void ClickCell(int row, int column, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(Grid->viewport(), button, {}, Grid->visualRect(Grid->model()->index(row, column)).center());
    }
    // Reads the event's own Rows and Columns, so a row the grid shows but the event lacks does not
    // appear; for example, three rows of two give {{a,b},{c,d},{e,f}}.
    std::vector<std::vector<int>> Cells(const TThemeEvent& e) const
    {
        std::vector<std::vector<int>> out(size_t(e.Rows));
        for (int r = 0; r < e.Rows; ++r)
            for (int c = 0; c < e.Columns; ++c)
                out[size_t(r)].push_back(e.Cell(r, c));
        return out;
    }

    std::unique_ptr<TThemeForm> Form;
    QTableWidget* Grid = nullptr;
};

}  // namespace

// The grid shows the new track's row at once; the event gains it, empty,
// with the user's first click on a cell, and not by being opened.
TEST_F(ThemeForm, AnEventMadeForFewerTracksGainsAZeroRow)
{
    // Three rows of two columns, made before the fourth track exists.
    TThemeEvent& e = AddEvent(0, 960, {{1, 0}, {0, 1}, {1, 1}});
    AddTrack("Strings");
    Open(e);
    EXPECT_EQ(Grid->rowCount(), 4);
    EXPECT_EQ(Grid->columnCount(), 2);
    EXPECT_EQ(Grid->verticalHeaderItem(3)->text(), QStringLiteral("Strings"));
    EXPECT_EQ(Grid->horizontalHeaderItem(1)->text(), QStringLiteral("2"));
    // Opening leaves the event at three rows, though the grid shows four.
    EXPECT_EQ(Cells(e), (std::vector<std::vector<int>>{{1, 0}, {0, 1}, {1, 1}}));
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Algorithmic Textures"));
    ClickCell(0, 1);
    // Setting row 0, column 1 refits the event to four rows, and the new row is all zero.
    EXPECT_EQ(Cells(e), (std::vector<std::vector<int>>{{1, 1}, {0, 1}, {1, 1}, {0, 0}}));
}

// An event made for more tracks than there are keeps its rows while it is
// only looked at.
TEST_F(ThemeForm, OpeningWritesNothingToTheEvent)
{
    TThemeEvent& e = AddEvent(0, 960, {{1, 0}, {0, 1}, {1, 1}, {0, 1}, {1, 0}});
    e.MinDuration = 100;
    e.BeatMode = 7;
    // The algorithm's whole block is kept as bytes, so a write on opening or accepting shows up as
    // a difference.
    const QByteArray before = kvblock::blockOf(*Algo);
    Open(e);
    EXPECT_EQ(Grid->rowCount(), 3);
    Form->done(QDialog::Accepted);
    EXPECT_EQ(kvblock::blockOf(*Algo), before);
}

TEST_F(ThemeForm, ClicksSwitchCellsAndARightClickDoesNothing)
{
    TThemeEvent& e = AddEvent(0, 960, {{0}, {0}, {0}});
    Open(e);
    ClickCell(1, 0);
    EXPECT_EQ(Cells(e), (std::vector<std::vector<int>>{{0}, {1}, {0}}));
    ClickCell(1, 0, Qt::RightButton);
    ClickCell(2, 0, Qt::MiddleButton);
    // The right click left row 1 set, and the middle click set row 2.
    EXPECT_EQ(Cells(e), (std::vector<std::vector<int>>{{0}, {1}, {1}}));
    ClickCell(1, 0);
    // A second left click on the same cell clears it.
    EXPECT_EQ(Cells(e), (std::vector<std::vector<int>>{{0}, {0}, {1}}));
}

TEST_F(ThemeForm, TheDurationBarStoresWholeSteps)
{
    TThemeEvent& e = AddEvent(0, 960, {{0}, {0}, {0}});
    e.MinDuration = 100;
    Open(e);
    auto* bar = Find<QSlider>("TBDuration");
    // The bar moves in steps of 40: step 2 is shown as 80, one step right stores 3 × 40 = 120, and
    // End stores 96 × 40 = 3840.
    EXPECT_EQ(bar->value(), 2);
    EXPECT_EQ(e.MinDuration, 100) << "until the bar moves";
    EXPECT_EQ(Find<QLabel>("DurationLabel")->text(), QStringLiteral("80"));
    bar->setFocus();
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_EQ(e.MinDuration, 120);
    QTest::keyClick(bar, Qt::Key_End);
    EXPECT_EQ(e.MinDuration, 3840);
}

TEST_F(ThemeForm, ColumnsAreAddedAndTheLastOneIsKept)
{
    TThemeEvent& e = AddEvent(0, 960, {{1}, {0}, {1}});
    Open(e);
    // Ctrl+A adds an empty column to each row; the shortcut fires only because Open made the form
    // the active window.
    QTest::keyClick(Form.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Cells(e), (std::vector<std::vector<int>>{{1, 0}, {0, 0}, {1, 0}}));
    EXPECT_EQ(Grid->columnCount(), 2);
    QTest::keyClick(Form.get(), Qt::Key_D, Qt::ControlModifier);
    // The second Ctrl+D finds one column left and keeps it.
    QTest::keyClick(Form.get(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(Cells(e), (std::vector<std::vector<int>>{{1}, {0}, {1}}));
    EXPECT_EQ(Grid->columnCount(), 1);
}

TEST_F(ThemeForm, RandomizeDrawsEveryCell)
{
    TThemeEvent& e = AddEvent(0, 960, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}});
    Open(e);
    // A twin algorithm seeded alike gives the draws Randomize should make, one per cell in row
    // order; a draw of 0.5 or more sets the cell.
    TThemeParms twin(&Factory, kAlgoTexture, kAlgoTextureFlags);
    Algo->KVRandomSeed(77);
    twin.KVRandomSeed(77);
    QTest::keyClick(Form.get(), Qt::Key_R, Qt::ControlModifier);
    std::vector<std::vector<int>> expected(3);
    for (auto& row : expected)
        for (int c = 0; c < 3; ++c)
            row.push_back(twin.KVRandom() >= 0.5 ? 1 : 0);
    EXPECT_EQ(Cells(e), expected);
}

TEST_F(ThemeForm, TheBeatItemsSetTheMode)
{
    TThemeEvent& e = AddEvent(0, 960, {{1}, {0}, {1}});
    e.BeatMode = 7;
    Open(e);
    // Mode 7 matches no item, yet AnyBeat shows as checked.
    EXPECT_EQ(e.BeatMode, 7) << "until an item is chosen";
    EXPECT_TRUE(Find<QAction>("AnyBeat")->isChecked());
    Find<QAction>("AnyBeat")->trigger();
    EXPECT_EQ(e.BeatMode, 0);
    Find<QAction>("StrongBeat")->trigger();
    EXPECT_EQ(e.BeatMode, 2);
    Find<QAction>("WeakBeat")->trigger();
    EXPECT_EQ(e.BeatMode, 1);
}

TEST_F(ThemeForm, AHeaderDragSwapsTwoPatternsAndTheTitlesStay)
{
    struct Case {
        const char* name;
        Qt::Orientation header;
        std::vector<std::vector<int>> cells;
    };
    const Case cases[] = {
        {"row 1 onto row 3", Qt::Vertical, {{1, 1, 0}, {0, 1, 0}, {1, 0, 1}}},
        {"column 1 onto column 3", Qt::Horizontal, {{1, 0, 1}, {0, 1, 0}, {0, 1, 1}}},
    };
    for (const Case& c : cases) {
        // Each pass removes the event at time 0 before adding a fresh one, so both cases start
        // from the same grid.
        Algo->DeleteTMEvent(Algo->FindTMEvent(0, false));
        TThemeEvent& e = AddEvent(0, 960, {{1, 0, 1}, {0, 1, 0}, {1, 1, 0}});
        Open(e);
        QHeaderView* header = c.header == Qt::Vertical ? Grid->verticalHeader() : Grid->horizontalHeader();
        // Turns a section and an offset inside it into a point halfway across the header, with the
        // axes swapped for the vertical header.
        const auto at = [&](int section, int inside) {
            const int along = header->sectionViewportPosition(section) + inside;
            const int across = (c.header == Qt::Vertical ? header->width() : header->height()) / 2;
            return c.header == Qt::Vertical ? QPoint(across, along) : QPoint(along, across);
        };
        const QPoint from = at(0, header->sectionSize(0) / 2);
        // The drop point lies two pixels before the end of section 2, so the drop lands on that
        // section.
        const QPoint to = at(2, header->sectionSize(2) - 2);
        QTest::mousePress(header->viewport(), Qt::LeftButton, {}, from);
        // The move halfway lets the header start a drag before it reaches the drop point.
        QTest::mouseMove(header->viewport(), (from + to) / 2);
        QTest::mouseMove(header->viewport(), to);
        QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, to);
        // Rows or columns 0 and 2 trade places; for example, the column case turns {1,1,0} into
        // {0,1,1}.
        EXPECT_EQ(Cells(e), c.cells) << c.name;
        // The header's visual order is put back, so logical section 0 stays first.
        EXPECT_EQ(header->logicalIndex(0), 0) << c.name;
    }
    EXPECT_EQ(Grid->verticalHeaderItem(0)->text(), QStringLiteral("Piano"));
    EXPECT_EQ(Grid->horizontalHeaderItem(0)->text(), QStringLiteral("1"));
}

TEST_F(ThemeForm, TheNameIsTakenWhenTheFormCloses)
{
    TThemeEvent& e = AddEvent(0, 960, {{1}, {0}, {1}});
    Open(e);
    auto* name = Find<QLineEdit>("EventName");
    name->selectAll();
    QTest::keyClicks(name, "Verse");
    // Typing alone leaves the name unchanged; the close button writes it.
    EXPECT_EQ(e.Name, QStringLiteral("AlgoTexture 1"));
    QTest::mouseClick(Find<QPushButton>("CloseBtn"), Qt::LeftButton);
    EXPECT_EQ(e.Name, QStringLiteral("Verse"));
}
