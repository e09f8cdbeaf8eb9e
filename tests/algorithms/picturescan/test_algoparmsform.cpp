// The picture scan's editor form, opened through ShowEditor and driven with
// the mouse and keys: the kinds and their library tables, the channel grid
// (cycle, column fill, the menu's commands, drawn cells, "Ok"), the display
// (start point, drawn orbit, density, "New"), the attractor library over the
// real algorithm database, the Options item and "&Load Image".
#include <gtest/gtest.h>

#include <QCursor>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include "algoparms.h"
#include "algoparmsform.h"
#include "attractorformworld.h"
#include "freeattractor.h"
#include "ifsattractor.h"
#include "kvcursors.h"
#include "qtenvironment.h"

using namespace kvpicturescan;

namespace {

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_picturescanform", true));

// Pictures is a temporary folder for the image files the Load Image test writes.
class PictureScanForm : public AttractorFormWorld {
protected:
    // Tracks A {Pitch, Volume}, B {Pitch}, C {Volume}: the columns Pitch and
    // Volume, which two of the three tracks have each.
    TAlgoParmsForm* ThreeTracks(TAlgoParms& algo)
    {
        // Tracks A, B and C, in this order, become grid rows 1 to 3 under a header row of variable
        // names, with Pitch in column 1 and Volume in column 2, beside a column of track names.
        AddTrack({QStringLiteral("Pitch"), QStringLiteral("Volume")});
        AddTrack({QStringLiteral("Pitch")});
        AddTrack({QStringLiteral("Volume")});
        Place(algo);
        return OpenEditor<TAlgoParmsForm>(algo);
    }
    QTemporaryDir Pictures;
};

}  // namespace

TEST_F(PictureScanForm, ShowEditorOpensTheFormOfTheAttractorKind)
{
    // Screen cursor 1 is set to a cross so the cursor check can tell the kinds apart: only the
    // free-form display takes it. It is reset at the end.
    kvSetScreenCursor(1, QCursor(Qt::CrossCursor));
    struct Case {
        const char* name;
        int id;
        int kind;
        const char* table;
        Qt::CursorShape cursor;
    };
    const Case cases[] = {
        {"2D-IFS Picture Scan", kAifs, 0, "tbl2DIFSCodes", Qt::ArrowCursor},
        {"2D-Quadratic Picture Scan", kAqrd, 1, "tbl2DQuadCodes", Qt::ArrowCursor},
        {"Free-Form Picture Scan", kAfre, 2, "tblFreeFormOrbits", Qt::CrossCursor},
    };
    AddTrack({QStringLiteral("Pitch")});
    for (const Case& c : cases) {
        TAlgoParms algo(&Factory, c.id, kPictureScanFlags);
        algo.SetName(QLatin1String(c.name));
        Place(algo);
        TAlgoParmsForm* form = OpenEditor<TAlgoParmsForm>(algo);
        ASSERT_TRUE(form) << c.name;
        EXPECT_EQ(form->GetAttractorKind(), c.kind) << c.name;
        EXPECT_EQ(form->windowTitle(), QLatin1String(c.name));
        // Every kind opens at 560 by 474 with the same three tabs; only the library table and the
        // display cursor differ.
        EXPECT_EQ(form->size(), QSize(560, 474)) << c.name;
        EXPECT_EQ(Tabs(form), (QStringList{"Attractors", "Image", "Variables and Mapping"}));
        ASSERT_TRUE(form->Library()->Table()) << c.name;
        EXPECT_EQ(form->Library()->Table()->tableName(), QLatin1String(c.table));
        EXPECT_EQ(form->Display()->cursor().shape(), c.cursor) << c.name;
        EXPECT_EQ(form->findChild<QPushButton*>(QStringLiteral("OkButton"))->text(), QStringLiteral("Ok"));
        // A second ShowEditor must not open another form: only one visible TAlgoParmsForm may be
        // counted among the top-level widgets.
        algo.ShowEditor();  // the same form again
        int forms = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            forms += qobject_cast<TAlgoParmsForm*>(w) && w->isVisible();
        EXPECT_EQ(forms, 1) << c.name;
        // The form is closed and its deferred deletion delivered before algo, a local of this
        // iteration, goes away, so each case starts without a form.
        form->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    kvSetScreenCursor(1, QCursor());
}

TEST_F(PictureScanForm, AClickOnAnEmptyCellFillsTheColumnWhereTheTracksHaveTheVariable)
{
    TAlgoParms algo(&Factory, kAifs, kPictureScanFlags);
    TAlgoParmsForm* form = ThreeTracks(algo);
    ASSERT_TRUE(form);
    TMappingGrid* grid = form->Grid();
    ASSERT_EQ(grid->columnCount(), 3);
    ASSERT_EQ(grid->rowCount(), 4);
    EXPECT_EQ(Cell(grid, 0, 1), QStringLiteral("Pitch"));
    EXPECT_EQ(Cell(grid, 0, 2), QStringLiteral("Volume"));
    EXPECT_FALSE(algo.GetControlVariableSelected(0));

    // A click on A's empty Pitch cell fills R into every track that has Pitch, which is A and B
    // but not C, and selects control variable 0 only.
    ClickCell(grid, 1, 1);
    EXPECT_EQ(Cell(grid, 1, 1), QStringLiteral("R"));
    EXPECT_EQ(Cell(grid, 2, 1), QStringLiteral("R"));
    EXPECT_EQ(Cell(grid, 3, 1), QString()) << "the third track has no pitch";
    EXPECT_TRUE(algo.GetControlVariableSelected(0));
    EXPECT_FALSE(algo.GetControlVariableSelected(1));
    EXPECT_TRUE(algo.GetMapping().empty()) << "only Ok changes the mapping";
}

TEST_F(PictureScanForm, ClicksCycleTheFourteenChannelsAndWrap)
{
    TAlgoParms algo(&Factory, kAifs, kPictureScanFlags);
    TAlgoParmsForm* form = ThreeTracks(algo);
    ASSERT_TRUE(form);
    TMappingGrid* grid = form->Grid();
    // The first click fills the empty cell with R; each one after moves on.
    for (int click = 1; click <= 2 * kChannelCount + 1; ++click) {
        ClickCell(grid, 1, 2, click % 2 ? Qt::LeftButton : Qt::MiddleButton);
        EXPECT_EQ(Cell(grid, 1, 2), QLatin1String(kChannelNames[(click - 1) % kChannelCount])) << "click " << click;
    }
    EXPECT_EQ(Cell(grid, 3, 2), QStringLiteral("R")) << "the column's other cell was filled once";
}

TEST_F(PictureScanForm, FixedCellsTakeNoClicks)
{
    TAlgoParms algo(&Factory, kAifs, kPictureScanFlags);
    TAlgoParmsForm* form = ThreeTracks(algo);
    ASSERT_TRUE(form);
    TMappingGrid* grid = form->Grid();
    // Clicks on the header row and on the track name column change no cell and select nothing.
    ClickCell(grid, 0, 1);
    ClickCell(grid, 1, 0);
    for (int r = 1; r < 4; ++r)
        EXPECT_EQ(Cell(grid, r, 1), QString());
    EXPECT_FALSE(algo.GetControlVariableSelected(0));
    EXPECT_EQ(Cell(grid, 1, 0), QString()) << "track names come from their owners, which have none here";
}

TEST_F(PictureScanForm, ClearUnselectsTheColumnSoOkLeavesItUncontrolled)
{
    TAlgoParms algo(&Factory, kAifs, kPictureScanFlags);
    TAlgoParmsForm* form = ThreeTracks(algo);
    ASSERT_TRUE(form);
    TMappingGrid* grid = form->Grid();
    ClickCell(grid, 1, 1);  // Pitch: A and B "R"
    ClickCell(grid, 1, 2);  // Volume: A and C "R"
    ClickCell(grid, 1, 2);  // A's Volume "G"
    // Clear on B's Pitch cell empties the whole Pitch column and unselects Pitch. Volume stays
    // selected, with A on G and C on R, so Ok writes only Volume: G as 2 and R as 1.
    MenuCommand(grid, 2, 1, QStringLiteral("Clear"));
    for (int r = 1; r < 4; ++r)
        EXPECT_EQ(Cell(grid, r, 1), QString()) << r;
    EXPECT_FALSE(algo.GetControlVariableSelected(0));
    EXPECT_TRUE(algo.GetControlVariableSelected(1));

    // The QPointer turns null once the form is deleted, which happens when the deferred deletions
    // are delivered after Ok.
    const QPointer<TAlgoParmsForm> open(form);
    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("OkButton")), Qt::LeftButton);
    const int volume = Index("Volume");
    EXPECT_EQ(algo.GetMapping(), (TKVAttractorAlgo::TMapping{{{volume, Tracks[0].get()}, 2},
                                                              {{volume, Tracks[2].get()}, 1}}));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(open.isNull()) << "OK closes the form, which goes with its window";
}

TEST_F(PictureScanForm, TheGridShowsTheMappingAndOkWritesItBack)
{
    AddTrack({QStringLiteral("Pitch"), QStringLiteral("Volume")});
    AddTrack({QStringLiteral("Pitch")});
    TAlgoParms algo(&Factory, kAifs, kPictureScanFlags);
    Place(algo);
    algo.CreateControlVariablesList();
    const TKVAttractorAlgo::TMapping mapping{{{Index("Pitch"), Tracks[0].get()}, 14},
                                             {{Index("Volume"), Tracks[0].get()}, 4},
                                             {{Index("Pitch"), Tracks[1].get()}, 8}};
    algo.SetMapping(mapping);
    TAlgoParmsForm* form = OpenEditor<TAlgoParmsForm>(algo);
    ASSERT_TRUE(form);
    TMappingGrid* grid = form->Grid();
    EXPECT_EQ(Cell(grid, 1, 1), QStringLiteral("1-RGB"));
    EXPECT_EQ(Cell(grid, 1, 2), QStringLiteral("RG"));
    EXPECT_EQ(Cell(grid, 2, 1), QStringLiteral("1-R"));
    EXPECT_EQ(Cell(grid, 2, 2), QString());
    // The mapping is cleared after the form opened, so what Ok writes comes from the grid alone.
    // It equals the mapping shown: 14 as 1-RGB, 4 as RG and 8 as 1-R.
    algo.SetMapping({});
    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("OkButton")), Qt::LeftButton);
    EXPECT_EQ(algo.GetMapping(), mapping);
}

TEST_F(PictureScanForm, OkPassesOverATrackThatLeftTheTreeWhileTheFormWasOpen)
{
    TAlgoParms algo(&Factory, kAifs, kPictureScanFlags);
    TAlgoParmsForm* form = ThreeTracks(algo);
    ASSERT_TRUE(form);
    ClickCell(form->Grid(), 1, 1);  // A and B "R"
    // B is erased from its parent and the object is told the structure changed. A click on B's row
    // still cycles its text, but Ok maps only A's Pitch.
    Parent.Children.erase(Parent.Children.begin() + 1);  // B goes
    algo.Signal(TAMOCodes::amoStructureChanged, 0);
    ClickCell(form->Grid(), 2, 1);  // B's row: cycles its text, fills nothing through B
    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("OkButton")), Qt::LeftButton);
    EXPECT_EQ(algo.GetMapping(), (TKVAttractorAlgo::TMapping{{{Index("Pitch"), Tracks[0].get()}, 1}}));
}

// What a composition reads, the form changes only under the object's lock:
// with the lock held elsewhere each command waits for it.
TEST_F(PictureScanForm, TheFormsChangesWaitForTheObjectsLock)
{
    TAlgoParms algo(&Factory, kAifs, kPictureScanFlags);
    TAlgoParmsForm* form = ThreeTracks(algo);
    ASSERT_TRUE(form);
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    // Each case changes something a composition reads: a grid cell, the mapping through Apply, the
    // density stepped within 1 to 8, a new attractor, the start point and the Options item.
    const Case cases[] = {
        {"grid click", [&] { ClickCell(form->Grid(), 1, 1); }},
        {"Ok", [&] { form->Grid()->Apply(); }},
        {"density", [&] { form->DensityBar()->setValue(form->DensityBar()->value() % 8 + 1); }},
        {"New", [&] { form->NewAttractor(); }},
        {"start point", [&] { QTest::mouseClick(form->Display(), Qt::LeftButton, {}, QPoint(5, 5)); }},
        {"Options", [&] { form->IterateItem()->trigger(); }},
    };
    for (const Case& c : cases) {
        std::atomic<bool> locked{false}, released{false};
        // The worker holds the recursive data lock for 50 ms. The main thread waits until it is
        // held, then runs the command, and finds released already true only if the command blocked
        // until the worker let go.
        std::thread worker([&] {
            std::lock_guard<std::recursive_mutex> guard(algo.DataLock());
            locked = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            released = true;
        });
        while (!locked)
            std::this_thread::yield();
        c.run();
        EXPECT_TRUE(released) << c.name << " ran without the lock";
        worker.join();
    }
}

TEST_F(PictureScanForm, ChannelItemsSetTheCellOnlyWhereItsTrackHasTheVariable)
{
    TAlgoParms algo(&Factory, kAifs, kPictureScanFlags);
    TAlgoParmsForm* form = ThreeTracks(algo);
    ASSERT_TRUE(form);
    TMappingGrid* grid = form->Grid();
    struct Case {
        const char* caption;
        int row, column;
        const char* expected;
    };
    // Captions are written without spaces, so 1 - GB shows as 1-GB. B in C's Pitch and G in B's
    // Volume stay empty, since those tracks lack the variable.
    const Case cases[] = {
        {"1 - GB", 1, 1, "1-GB"}, {"RB", 2, 1, "RB"}, {"B", 3, 1, ""}, {"1 - R", 3, 2, "1-R"}, {"G", 2, 2, ""},
    };
    for (const Case& c : cases) {
        MenuCommand(grid, c.row, c.column, QLatin1String(c.caption));
        EXPECT_EQ(Cell(grid, c.row, c.column), QLatin1String(c.expected)) << c.caption;
    }
    EXPECT_FALSE(algo.GetControlVariableSelected(0)) << "a menu item selects nothing";
}

TEST_F(PictureScanForm, RandomizeDrawsWithTheObjectsGeneratorWhereTracksHaveTheVariable)
{
    TAlgoParms algo(&Factory, kAifs, kPictureScanFlags);
    TAlgoParms twin(&Factory, kAifs, kPictureScanFlags);
    TAlgoParmsForm* form = ThreeTracks(algo);
    ASSERT_TRUE(form);
    algo.KVRandomSeed(4242);
    twin.KVRandomSeed(4242);
    MenuCommand(form->Grid(), 1, 2, QStringLiteral("Randomize"));
    // The twin, seeded alike, draws as the form is expected to: one draw for row 1, then one for
    // row 3, with a pick at or past kChannelCount taken as channel 0. B's row, without Volume,
    // gets nothing.
    for (int row : {1, 3}) {
        const int pick = twin.KVRandom(kChannelCount);
        EXPECT_EQ(Cell(form->Grid(), row, 2), QLatin1String(kChannelNames[pick < kChannelCount ? pick : 0])) << row;
    }
    EXPECT_EQ(Cell(form->Grid(), 2, 2), QString());
    EXPECT_EQ(form->Grid()->Menu()->actions().size(), kChannelCount + 3) << "14 channels, a line, Clear, Randomize";
}

TEST_F(PictureScanForm, CellsAreDrawnWithTheirChannelsMark)
{
    TAlgoParms algo(&Factory, kAifs, kPictureScanFlags);
    TAlgoParmsForm* form = ThreeTracks(algo);
    ASSERT_TRUE(form);
    TMappingGrid* grid = form->Grid();
    // Page 2 is the mapping tab, shown so the grid is laid out on screen before its viewport is
    // grabbed.
    form->Pages()->setCurrentIndex(2);
    MenuCommand(grid, 1, 1, QStringLiteral("B"));
    MenuCommand(grid, 2, 1, QStringLiteral("1 - RG"));
    const QImage shot = grid->viewport()->grab().toImage();
    const QRect ellipse = TMappingGrid::MarkRect(grid->visualRect(grid->model()->index(1, 1)));
    const QRect rectangle = TMappingGrid::MarkRect(grid->visualRect(grid->model()->index(2, 1)));
    const QRect none = TMappingGrid::MarkRect(grid->visualRect(grid->model()->index(3, 1)));
    // B's mark is an ellipse, blue at its centre but not just inside its corner. The 1 - RG mark
    // is a rectangle filled yellow almost to its corner, and C's empty cell shows the palette's
    // base colour.
    EXPECT_EQ(shot.pixel(ellipse.center()), qRgb(0, 0, 255));
    EXPECT_NE(shot.pixel(ellipse.topLeft() + QPoint(1, 1)), qRgb(0, 0, 255)) << "an ellipse leaves its corners";
    EXPECT_EQ(shot.pixel(rectangle.center()), qRgb(255, 255, 0));
    EXPECT_EQ(shot.pixel(rectangle.topLeft() + QPoint(2, 2)), qRgb(255, 255, 0));
    EXPECT_EQ(shot.pixel(none.center()), grid->palette().color(QPalette::Base).rgb());
    // Column 1 is expected to be exactly the advance of iRGB plus 34, which is more than the
    // header Pitch needs.
    const int narrowest = grid->fontMetrics().horizontalAdvance(QStringLiteral("iRGB")) + 34;
    EXPECT_EQ(grid->columnWidth(1), narrowest) << "wider than Pitch";
}

TEST_F(PictureScanForm, TheLibraryShowsTheFirst25Attractors)
{
    TIFSAttractor stock;
    for (int i = 1; i <= 30; ++i)
        Store("tbl2DIFSCodes", QStringLiteral("Attractor %1").arg(i), BlockOf(stock));
    TAlgoParms algo(&Factory, kAifs, kPictureScanFlags);
    TAlgoParmsForm* form = ThreeTracks(algo);
    ASSERT_TRUE(form);
    QTableView* list = form->Library()->List();
    ASSERT_TRUE(list->model());
    // Thirty records are stored but the list holds 25, the last named Attractor 25, with only the
    // CodeName column shown, under the header Attractor.
    EXPECT_EQ(list->model()->rowCount(), 25);
    const int names = form->Library()->Table()->fieldIndex(QStringLiteral("CodeName"));
    EXPECT_EQ(list->model()->headerData(names, Qt::Horizontal).toString(), QStringLiteral("Attractor"));
    EXPECT_EQ(list->model()->index(24, names).data().toString(), QStringLiteral("Attractor 25"));
    int shown = 0;
    for (int c = 0; c < list->model()->columnCount(); ++c)
        shown += !list->isColumnHidden(c);
    EXPECT_EQ(shown, 1);
    QStringList hints;
    for (QToolButton* b : form->Library()->findChildren<QToolButton*>())
        hints << b->toolTip();
    EXPECT_EQ(hints,
              (QStringList{"Save attractor", "Delete attractor", "Edit attractor", "Refresh attractor list"}));
}

TEST_F(PictureScanForm, AnAttractorNeverStoredStaysUntilTheUserMovesToARecord)
{
    TIFSAttractor first, second;
    first.Find();
    second.Find();
    Store("tbl2DIFSCodes", QStringLiteral("First"), BlockOf(first));
    const int secondID = Store("tbl2DIFSCodes", QStringLiteral("Second"), BlockOf(second));
    TAlgoParms algo(&Factory, kAifs, kPictureScanFlags);
    // A fresh attractor has code id -1, so no record matches it. Opening the form keeps its block
    // and id, and the list stays enabled without editing. A click on row 1 loads Second and takes
    // its id; blocks are compared from byte 4 on, past the code id.
    ASSERT_EQ(algo.GetAttractor()->GetCodeID(), -1);
    const QByteArray own = BlockOf(*algo.GetAttractor());
    TAlgoParmsForm* form = ThreeTracks(algo);
    ASSERT_TRUE(form);
    EXPECT_EQ(BlockOf(*algo.GetAttractor()), own);
    EXPECT_EQ(algo.GetAttractor()->GetCodeID(), -1);
    EXPECT_FALSE(form->Library()->GetListEditing());
    EXPECT_TRUE(form->Library()->List()->isEnabled());

    ClickRow(form->Library(), 1);
    EXPECT_EQ(BlockOf(*algo.GetAttractor()).mid(4), BlockOf(second).mid(4)) << "after the code id";
    EXPECT_EQ(algo.GetAttractor()->GetCodeID(), secondID);
    EXPECT_TRUE(form->Library()->GetListEditing());
}

TEST_F(PictureScanForm, AStoredAttractorIsFoundAndKeptWhenTheFormOpens)
{
    TIFSAttractor other;
    other.Find();
    Store("tbl2DIFSCodes", QStringLiteral("Other"), BlockOf(other));
    TAlgoParms algo(&Factory, kAifs, kPictureScanFlags);
    // The object's own attractor is stored second and given that id, and its start point is
    // changed after storing. The form selects row 1 yet keeps the changed block rather than
    // reloading the record.
    const int id = Store("tbl2DIFSCodes", QStringLiteral("Own"), BlockOf(*algo.GetAttractor()));
    algo.GetAttractor()->SetCodeID(id);
    algo.GetAttractor()->SetStartPoint(0.25f, 0.75f, 0.5f);
    const QByteArray own = BlockOf(*algo.GetAttractor());
    TAlgoParmsForm* form = ThreeTracks(algo);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->Library()->List()->currentIndex().row(), 1);
    EXPECT_EQ(BlockOf(*algo.GetAttractor()), own);
    EXPECT_TRUE(form->Library()->GetListEditing());
    EXPECT_FLOAT_EQ(algo.GetAttractor()->StartX(), 0.25f);
}

TEST_F(PictureScanForm, ADamagedRecordLeavesTheAttractorAndSaysWhy)
{
    TIFSAttractor stock;
    Store("tbl2DIFSCodes", QStringLiteral("Good"), BlockOf(stock));
    // The second record is cut to its first 30 bytes. Selecting it leaves the attractor and id -1
    // as they were and shows one message.
    Store("tbl2DIFSCodes", QStringLiteral("Cut"), BlockOf(stock).left(30));
    TAlgoParms algo(&Factory, kAifs, kPictureScanFlags);
    const QByteArray own = BlockOf(*algo.GetAttractor());
    TAlgoParmsForm* form = ThreeTracks(algo);
    ASSERT_TRUE(form);
    Dialogs.Messages.clear();
    ClickRow(form->Library(), 1);
    EXPECT_EQ(BlockOf(*algo.GetAttractor()), own);
    EXPECT_EQ(algo.GetAttractor()->GetCodeID(), -1);
    EXPECT_EQ(Dialogs.Messages.size(), 1);
}

TEST_F(PictureScanForm, TheNavigatorSavesStoresOverAndDeletes)
{
    TAlgoParms algo(&Factory, kAqrd, kPictureScanFlags);
    TAlgoParmsForm* form = ThreeTracks(algo);
    ASSERT_TRUE(form);
    TAttractorLibrary* library = form->Library();
    EXPECT_FALSE(library->List()->isEnabled()) << "an empty library";
    form->Display()->setFocus();

    // Ctrl+G on the display makes a new attractor named New. Save adds the first record, gives the
    // attractor a positive id and enables the list.
    QTest::keyClick(form->Display(), Qt::Key_G, Qt::ControlModifier);  // a new attractor named "New"
    QTest::mouseClick(library->findChild<QToolButton*>(QStringLiteral("SaveButton")), Qt::LeftButton);
    ASSERT_EQ(Count("tbl2DQuadCodes"), 1);
    const long id = algo.GetAttractor()->GetCodeID();
    EXPECT_GT(id, 0);
    EXPECT_TRUE(library->List()->isEnabled());
    const int names = library->Table()->fieldIndex(QStringLiteral("CodeName"));
    const int data = library->Table()->fieldIndex(QStringLiteral("AttData"));
    EXPECT_EQ(library->Table()->index(0, names).data().toString(), QStringLiteral("New"));
    // Stored as it was before it had a record: the code id differs.
    EXPECT_EQ(library->Table()->index(0, data).data().toByteArray().mid(4), BlockOf(*algo.GetAttractor()).mid(4));

    // NewAttractor drops the id to -1. Edit stores over the selected record, keeping the count at
    // 1 and taking that record's id again.
    form->NewAttractor();
    EXPECT_EQ(algo.GetAttractor()->GetCodeID(), -1);
    QTest::mouseClick(library->findChild<QToolButton*>(QStringLiteral("EditButton")), Qt::LeftButton);
    EXPECT_EQ(Count("tbl2DQuadCodes"), 1);
    EXPECT_EQ(algo.GetAttractor()->GetCodeID(), id);
    // Stored as it was before it had a record: the code id differs.
    EXPECT_EQ(library->Table()->index(0, data).data().toByteArray().mid(4), BlockOf(*algo.GetAttractor()).mid(4));

    Dialogs.Answer = 1;  // "Cancel"
    // With answer 1 the record stays; with answer 0 it is deleted. Both presses ask Delete
    // record?, and the emptied library disables its list.
    QTest::mouseClick(library->findChild<QToolButton*>(QStringLiteral("DeleteButton")), Qt::LeftButton);
    EXPECT_EQ(Count("tbl2DQuadCodes"), 1);
    Dialogs.Answer = 0;
    QTest::mouseClick(library->findChild<QToolButton*>(QStringLiteral("DeleteButton")), Qt::LeftButton);
    EXPECT_EQ(Count("tbl2DQuadCodes"), 0);
    EXPECT_EQ(Dialogs.Questions, (QStringList{"Delete record?", "Delete record?"}));
    EXPECT_FALSE(library->List()->isEnabled());
}

TEST_F(PictureScanForm, ANameEditedInTheListIsPostedWithEnter)
{
    TIFSAttractor stock;
    TAlgoParms algo(&Factory, kAifs, kPictureScanFlags);
    const int id = Store("tbl2DIFSCodes", QStringLiteral("Old name"), BlockOf(stock));
    algo.GetAttractor()->SetCodeID(id);
    TAlgoParmsForm* form = ThreeTracks(algo);
    ASSERT_TRUE(form);
    QTableView* list = form->Library()->List();
    // Page 0 is the Attractors tab, which holds the list being edited.
    form->Pages()->setCurrentIndex(0);
    list->setFocus();
    // F2 opens the list's line editor on the current name. Ctrl+A selects its text so the typing
    // replaces it, and Return posts Spiral.
    QTest::keyClick(list, Qt::Key_F2);
    auto* editor = list->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("Spiral"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();  // the delegate commits and closes on its next turn
    QSqlDatabase db = static_cast<TDBConnect*>(Factory.DBConnection)->Connection(dfAlgoData);
    QSqlQuery q(QStringLiteral("SELECT CodeName FROM tbl2DIFSCodes"), db);
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("Spiral"));
}

TEST_F(PictureScanForm, AnObjectFreedWhileANameIsEditedTakesItsFormWithoutPostingIt)
{
    TIFSAttractor stock;
    auto algo = std::make_unique<TAlgoParms>(&Factory, kAifs, kPictureScanFlags);
    const int id = Store("tbl2DIFSCodes", QStringLiteral("Kept"), BlockOf(stock));
    algo->GetAttractor()->SetCodeID(id);
    TAlgoParmsForm* form = ThreeTracks(*algo);
    ASSERT_TRUE(form);
    QPointer<QWidget> watch(form);
    QTableView* list = form->Library()->List();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_F2);
    auto* editor = list->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor, QStringLiteral("Lost"));
    // Freeing the object while the editor holds Lost deletes the form with it, and the stored name
    // stays Kept.
    algo.reset();
    EXPECT_TRUE(watch.isNull());
    QSqlDatabase db = static_cast<TDBConnect*>(Factory.DBConnection)->Connection(dfAlgoData);
    QSqlQuery q(QStringLiteral("SELECT CodeName FROM tbl2DIFSCodes"), db);
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("Kept"));
}

TEST_F(PictureScanForm, WithoutADatabaseTheLibraryStaysDisabled)
{
    // With no database connection, the library list and its Save button stay disabled, while the
    // grid still fills on a click.
    Factory.DBConnection = nullptr;
    TAlgoParms algo(&Factory, kAifs, kPictureScanFlags);
    TAlgoParmsForm* form = ThreeTracks(algo);
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->Library()->List()->isEnabled());
    EXPECT_FALSE(form->Library()->findChild<QToolButton*>(QStringLiteral("SaveButton"))->isEnabled());
    ClickCell(form->Grid(), 1, 1);
    EXPECT_EQ(Cell(form->Grid(), 1, 1), QStringLiteral("R"));
}

TEST_F(PictureScanForm, TheDisplayKeysSetTheDensityWithinOneToEight)
{
    TAlgoParms algo(&Factory, kAifs, kPictureScanFlags);
    algo.SetDisplayDensity(7);
    TAlgoParmsForm* form = ThreeTracks(algo);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->DensityBar()->value(), 7);
    EXPECT_EQ(form->DensityBar()->toolTip(), QStringLiteral("Attractor Density"));
    form->Display()->setFocus();
    struct Case {
        Qt::Key key;
        int expected;
    };
    // From 7, Insert reaches 8 and a second Insert stays at 8, and Delete steps down by one. Ten
    // more Deletes stop at 1, and the bar and the object agree after each key.
    const Case cases[] = {{Qt::Key_Insert, 8}, {Qt::Key_Insert, 8}, {Qt::Key_Delete, 7}};
    for (const Case& c : cases) {
        QTest::keyClick(form->Display(), c.key);
        EXPECT_EQ(form->DensityBar()->value(), c.expected);
        EXPECT_EQ(algo.GetDisplayDensity(), c.expected);
    }
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(form->Display(), Qt::Key_Delete);
    EXPECT_EQ(algo.GetDisplayDensity(), 1);
    EXPECT_EQ(form->DisplayMenu()->defaultAction()->text(), QStringLiteral("&Auto Generate Attractor"));
}

TEST_F(PictureScanForm, TheDisplayDrawsTheAttractorAndItsStartPoint)
{
    TAlgoParms algo(&Factory, kAifs, kPictureScanFlags);
    {
        // A drawn system can have a map that is not contracting, whose orbit
        // a preview may leave: fix the draw, so the picture is the same on
        // every run.
        std::lock_guard<std::recursive_mutex> lock(algo.DataLock());
        algo.GetAttractor()->KVRandomSeed(7);
        algo.GetAttractor()->Find();
    }
    TAlgoParmsForm* form = ThreeTracks(algo);
    ASSERT_TRUE(form);
    TAttractorDisplay* display = form->Display();
    const QSize size = display->Image().size();
    ASSERT_GT(size.width(), 40);

    // The start point is the clicked pixel over the image size, each divided in ints first: for a
    // width of 400 the click is at x 100, giving 0.25. The start pixel is drawn black, and at
    // least one pixel must show the orbit colour.
    QTest::mouseClick(display, Qt::LeftButton, {}, QPoint(size.width() / 4, size.height() / 2));
    EXPECT_FLOAT_EQ(algo.GetAttractor()->StartX(), float(size.width() / 4) / float(size.width()));
    EXPECT_FLOAT_EQ(algo.GetAttractor()->StartY(), float(size.height() / 2) / float(size.height()));
    const QImage& image = display->Image();
    EXPECT_EQ(image.pixel(size.width() / 4, size.height() / 2), qRgb(0, 0, 0)) << "the start point";
    int attractorPixels = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            attractorPixels += image.pixel(x, y) == qRgb(0x80, 0x80, 0xFF);
    EXPECT_GT(attractorPixels, 0);

    // Hovering puts the pointer's x:y in the display's tooltip.
    QTest::mouseMove(display, QPoint(12, 34));
    EXPECT_EQ(display->toolTip(), QStringLiteral("12:34"));
}

TEST_F(PictureScanForm, TheFreeFormDisplayTakesTheDrawnOrbit)
{
    TAlgoParms algo(&Factory, kAfre, kPictureScanFlags);
    TAlgoParmsForm* form = ThreeTracks(algo);
    ASSERT_TRUE(form);
    TAttractorDisplay* display = form->Display();
    const QSize size = display->Image().size();
    QTest::mousePress(display, Qt::LeftButton, {}, QPoint(10, 20));
    // The move is built by hand so that it carries the held left button, as a drag does. The press
    // and the move each add a point; the release adds none.
    QMouseEvent drag(QEvent::MouseMove, QPointF(30, 40), display->mapToGlobal(QPointF(30, 40)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(display, &drag);
    QTest::mouseRelease(display, Qt::LeftButton, {}, QPoint(30, 40));
    const auto& orbit = static_cast<TFreeAttractor*>(algo.GetAttractor())->Orbit;
    ASSERT_EQ(orbit.size(), 2u) << "a left release adds nothing";
    EXPECT_FLOAT_EQ(orbit[0].x, 10.0f / float(size.width()));
    EXPECT_FLOAT_EQ(orbit[1].y, 40.0f / float(size.height()));
    EXPECT_EQ(display->Image().pixel(10, 20), qRgb(255, 0, 255));
    EXPECT_EQ(display->Image().pixel(30, 40), qRgb(255, 0, 255));
    EXPECT_FLOAT_EQ(algo.GetAttractor()->StartX(), 0.5f) << "drawing moves no start point";

    // Drawing leaves the start point at 0.5. New clears the orbit, names the attractor New and
    // drops its id to -1.
    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("NewButton")), Qt::LeftButton);
    EXPECT_TRUE(static_cast<TFreeAttractor*>(algo.GetAttractor())->Orbit.empty());
    EXPECT_EQ(algo.GetAttractor()->GetName(), QStringLiteral("New"));
    EXPECT_EQ(algo.GetAttractor()->GetCodeID(), -1);
}

TEST_F(PictureScanForm, TheOptionsItemIsTheOppositeOfOnePointPerRequest)
{
    TAlgoParms algo(&Factory, kAifs, kPictureScanFlags);
    TAlgoParmsForm* form = ThreeTracks(algo);
    ASSERT_TRUE(form);
    QAction* item = form->IterateItem();
    EXPECT_EQ(item->text(), QStringLiteral("Iterate once per composition time step"));
    EXPECT_EQ(item->toolTip(), QStringLiteral("Creates parallel voices among tracks"));
    // The item starts unchecked while the object advances per request. Each trigger flips both, so
    // the item checked means no advance per request.
    EXPECT_FALSE(item->isChecked());
    item->trigger();
    EXPECT_FALSE(algo.GetAdvancePerRequest());
    item->trigger();
    EXPECT_TRUE(algo.GetAdvancePerRequest());
}

TEST_F(PictureScanForm, LoadImageTakesTheChosenPictureOrSaysItCannot)
{
    TAlgoParms algo(&Factory, kAifs, kPictureScanFlags);
    TAlgoParmsForm* form = ThreeTracks(algo);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->LoadImageItem()->text(), QStringLiteral("&Load Image"));
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(qRgb(0, 255, 0));
    const QString good = Pictures.filePath(QStringLiteral("green.bmp"));
    ASSERT_TRUE(picture.save(good, "BMP"));
    const QString bad = Pictures.filePath(QStringLiteral("broken.jpg"));
    QFile broken(bad);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();

    QStringList filters;
    QString chosen;
    // Each file dialog the form opens runs this script, which records the dialog's name filters,
    // selects the path in chosen and accepts; chosen is set before each trigger.
    Dialogs.Script = [&](QDialog* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        filters = files->nameFilters();
        files->selectFile(chosen);
        files->setResult(QDialog::Accepted);
    };
    chosen = good;
    form->LoadImageItem()->trigger();
    EXPECT_EQ(filters, (QStringList{"Images (*.bmp *.jpg)", "Bitmaps (*.bmp)", "JPEGs (*.jpg)"}));
    EXPECT_EQ(algo.GetPicture().size(), QSize(3, 2));
    EXPECT_EQ(algo.GetPictureFileName(), good);
    EXPECT_TRUE(Dialogs.Messages.isEmpty());

    chosen = bad;
    // A file that does not decode leaves the 3 by 2 picture and its file name as they were, and
    // adds one message naming the path.
    form->LoadImageItem()->trigger();
    EXPECT_EQ(algo.GetPicture().size(), QSize(3, 2));
    EXPECT_EQ(algo.GetPictureFileName(), good);
    EXPECT_EQ(Dialogs.Messages, (QStringList{QStringLiteral("Unable to load image: ") + bad}));
}

TEST_F(PictureScanForm, AboutNamesTheLibraryAndItsVersion)
{
    TAlgoParms algo(&Factory, kAifs, kPictureScanFlags);
    TAlgoParmsForm* form = ThreeTracks(algo);
    ASSERT_TRUE(form);
    form->findChild<QAction*>(QStringLiteral("AboutItem"))->trigger();
    EXPECT_EQ(Dialogs.Messages, (QStringList{"PictureScan v3.0"}));
}
