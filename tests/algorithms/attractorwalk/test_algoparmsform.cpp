// The attractor walk's editor form, opened through ShowEditor: what differs
// from the picture scan's (size, pages, the eight channels, their cycle,
// marks and random pick, the Options caption, no picture) and the library
// tables of its two kinds.
#include <gtest/gtest.h>

#include <QMenuBar>
#include <QPushButton>

#include "algoparms.h"
#include "algoparmsform.h"
#include "attractorformworld.h"
#include "qtenvironment.h"

using namespace kvattractorwalk;

namespace {

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_attractorwalkform", true));

// Each test builds its tracks through TwoTracks, so grid row 1 is A and row 2 is B, with Pitch in
// column 1 and Volume in column 2, as the cell checks below read them.
class AttractorWalkForm : public AttractorFormWorld {
protected:
    // Tracks A {Pitch}, B {Pitch, Volume}.
    TAlgoParmsForm* TwoTracks(TAlgoParms& algo)
    {
        // A lacks Volume, so its cell in the Volume column never takes a channel.
        AddTrack({QStringLiteral("Pitch")});
        AddTrack({QStringLiteral("Pitch"), QStringLiteral("Volume")});
        Place(algo);
        return OpenEditor<TAlgoParmsForm>(algo);
    }
};

}  // namespace

TEST_F(AttractorWalkForm, TheFormHasNoPictureAndTheKindsTheirTables)
{
    struct Case {
        const char* name;
        int id;
        int kind;
        const char* table;
    };
    // One row per attractor kind: the id the algorithm is built with, the kind the form reports
    // for it, and the library table the form opens.
    const Case cases[] = {
        {"2D-IFS Attractor Walk", kMIFS, 0, "tbl2DIFSCodes"},
        {"2D-Quadratic Attractor Walk", kMQRD, 1, "tbl2DQuadCodes"},
    };
    for (const Case& c : cases) {
        TAlgoParms algo(&Factory, c.id, kAttractorWalkFlags);
        // The name set here is what the form shows as its window title.
        algo.SetName(QLatin1String(c.name));
        TAlgoParmsForm* form = TwoTracks(algo);
        ASSERT_TRUE(form) << c.name;
        EXPECT_EQ(form->GetAttractorKind(), c.kind);
        EXPECT_EQ(form->size(), QSize(551, 377));
        EXPECT_EQ(form->windowTitle(), QLatin1String(c.name));
        EXPECT_EQ(Tabs(form), (QStringList{"Attractors", "Variables and Mapping"}));
        ASSERT_TRUE(form->Library()->Table());
        EXPECT_EQ(form->Library()->Table()->tableName(), QLatin1String(c.table));
        EXPECT_EQ(form->IterateItem()->text(), QStringLiteral("Iterate once per time step"));
        // No menu item may offer to load an image, since the walk has no picture.
        for (QAction* item : form->findChild<QMenuBar*>()->actions())
            EXPECT_NE(item->text(), QStringLiteral("&Load Image"));
        form->findChild<QAction*>(QStringLiteral("AboutItem"))->trigger();
        // The About item reports through the recorded dialogs; clearing them keeps the second
        // kind's check at index 0.
        EXPECT_EQ(Dialogs.Messages.value(0), QStringLiteral("AttractorWalk v3.0"));
        Dialogs.Messages.clear();
        form->close();
        // Flushes the deletions posted so far, then empties tracks, nodes and the parent's
        // children, so the next kind's TwoTracks again yields exactly A and B.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Tracks.clear();
        Nodes.clear();
        Parent.Children.clear();
    }
}

TEST_F(AttractorWalkForm, ClicksCycleTheEightChannelsAndFillTheColumnWithX)
{
    TAlgoParms algo(&Factory, kMIFS, kAttractorWalkFlags);
    TAlgoParmsForm* form = TwoTracks(algo);
    ASSERT_TRUE(form);
    TMappingGrid* grid = form->Grid();
    // A first click on B's Volume cell must leave A's cell in that column blank, since A has no
    // Volume.
    ClickCell(grid, 2, 2);
    EXPECT_EQ(Cell(grid, 1, 2), QString()) << "A has no volume";
    // Each further click moves one channel on: click 2 shows kChannelNames[1], click 8
    // kChannelNames[7], and click 9, with (9 - 1) % 8 = 0, wraps to kChannelNames[0] again.
    for (int click = 2; click <= kChannelCount + 1; ++click) {
        ClickCell(grid, 2, 2);
        EXPECT_EQ(Cell(grid, 2, 2), QLatin1String(kChannelNames[(click - 1) % kChannelCount])) << click;
    }
    // Clicking A's empty Pitch cell fills the whole Pitch column with X, B's cell included.
    ClickCell(grid, 1, 1);
    EXPECT_EQ(Cell(grid, 2, 1), QStringLiteral("X"));
    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("OkButton")), Qt::LeftButton);
    // OK writes the grid into the algorithm: each of the three cells that exist holds code 1, the
    // X channel the clicks ended on.
    EXPECT_EQ(algo.GetMapping(), (TKVAttractorAlgo::TMapping{{{Index("Volume"), Tracks[1].get()}, 1},
                                                              {{Index("Pitch"), Tracks[0].get()}, 1},
                                                              {{Index("Pitch"), Tracks[1].get()}, 1}}));
}

TEST_F(AttractorWalkForm, TheMenuOffersTheEightChannelsAndRandomizesOverThem)
{
    TAlgoParms algo(&Factory, kMQRD, kAttractorWalkFlags);
    TAlgoParms twin(&Factory, kMQRD, kAttractorWalkFlags);
    TAlgoParmsForm* form = TwoTracks(algo);
    ASSERT_TRUE(form);
    TMappingGrid* grid = form->Grid();
    QStringList captions;
    // Separators are skipped, so the list is the eight channel captions followed by Clear and
    // Randomize.
    for (QAction* item : grid->Menu()->actions())
        if (!item->isSeparator())
            captions << item->text();
    EXPECT_EQ(captions, (QStringList{"X", "Y", "dX", "dY", "1 - X", "1 - Y", "1 - dX", "1 - dY", "Clear",
                                     "Randomize"}));
    MenuCommand(grid, 1, 1, QStringLiteral("1 - dY"));
    EXPECT_EQ(Cell(grid, 1, 1), QStringLiteral("1 - dY"));

    // Seeding a twin alike lets it replay the draws Randomize takes from the algorithm, one per
    // row, row 1 first.
    algo.KVRandomSeed(77);
    twin.KVRandomSeed(77);
    MenuCommand(grid, 2, 1, QStringLiteral("Randomize"));
    for (int row : {1, 2}) {
        const int pick = twin.KVRandom(kChannelCount);
        // A draw of kChannelCount or more is expected to show as the first channel.
        EXPECT_EQ(Cell(grid, row, 1), QLatin1String(kChannelNames[pick < kChannelCount ? pick : 0])) << row;
    }
}

TEST_F(AttractorWalkForm, MarksAreTheWalksColoursAndColumnsFitTheLongestName)
{
    TAlgoParms algo(&Factory, kMIFS, kAttractorWalkFlags);
    TAlgoParmsForm* form = TwoTracks(algo);
    ASSERT_TRUE(form);
    TMappingGrid* grid = form->Grid();
    // Shows the Variables and Mapping page, so the grid is on the visible page when its viewport
    // is grabbed.
    form->Pages()->setCurrentIndex(1);
    MenuCommand(grid, 1, 1, QStringLiteral("X"));
    MenuCommand(grid, 2, 1, QStringLiteral("1 - dX"));
    const QImage shot = grid->viewport()->grab().toImage();
    // X's mark is yellow at its centre; the 1 - dX mark is sampled two pixels in from its top-left
    // corner and must be red.
    EXPECT_EQ(shot.pixel(TMappingGrid::MarkRect(grid->visualRect(grid->model()->index(1, 1))).center()),
              qRgb(255, 255, 0));
    const QRect rectangle = TMappingGrid::MarkRect(grid->visualRect(grid->model()->index(2, 1)));
    EXPECT_EQ(shot.pixel(rectangle.topLeft() + QPoint(2, 2)), qRgb(255, 0, 0));
    // The channel column is as wide as the longest caption, 1 - dY, in the grid's font, plus 34
    // pixels.
    EXPECT_EQ(grid->columnWidth(1), grid->fontMetrics().horizontalAdvance(QStringLiteral("1 - dY")) + 34);
}
