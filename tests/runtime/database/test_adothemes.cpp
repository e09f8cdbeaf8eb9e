// The theme builder and repository: the tracks listed in the tree's
// pre-order, none checked; the theme of the checked ones written out by hand
// below; the range's edges; storing for naming and loading byte for byte.
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "adothemes.h"
#include "databasetest.h"
#include "repositoryblobs.h"
#include "repositoryworld.h"
#include "theme.h"

namespace {

// Each test gets a fresh database through DatabaseTest, a root object with three note tracks, and
// helpers that drive the theme builder and read back the rows it stores.
class ThemeWindows : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // The data file must open before any test runs, so a broken setup fails here rather than
        // at the first query.
        ASSERT_TRUE(Db().Connection(dfCmpData).isOpen());
        // The stored themes' headers are taken from these root attributes. The tracks are adopted
        // as One, Two, Three, which is the list order Melody, Bass, Inner that the first test
        // expects.
        Root.Attributes = {{"KeySignature", 3}, {"BaseDuration", 240}};
        for (NoteTrack* t : {&One, &Two, &Three})
            Root.Adopt(t->Object);
    }

    // Checks the builder's items at the positions with the mouse, then OK.
    void CheckAndOK(QDialog* dialog, std::vector<int> positions)
    {
        // If the dialog is not the builder, the ASSERT leaves the helper at once and OK is never
        // clicked.
        auto* form = dynamic_cast<TThemeForm*>(dialog);
        ASSERT_NE(form, nullptr);
        // The dialog is shown before any click so that the list is laid out and visualItemRect
        // gives the items' real places.
        dialog->show();
        QListWidget* list = form->CheckList();
        // Listed is cleared for each builder, so it holds only the names of the last one shown.
        Listed.clear();
        for (int i = 0; i < list->count(); ++i) {
            Listed << list->item(i)->text();
            // Every track starts unchecked, so afterwards exactly the given positions are checked.
            EXPECT_EQ(list->item(i)->checkState(), Qt::Unchecked);
        }
        for (int p : positions) {
            const QRect r = list->visualItemRect(list->item(p));
            // The check box sits at the item's left.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 10, r.center().y()));
            // If a click misses, the helper stops here and the failure message names that
            // position.
            ASSERT_EQ(list->item(p)->checkState(), Qt::Checked) << p;
        }
        // The close button acts as OK: it ends the builder with the checked tracks, and an empty
        // position list checks none.
        QTest::mouseClick(form->CloseBtn(), Qt::LeftButton);
    }

    // Returns the raw ThemeData blob of one row, so the tests can compare it byte for byte.
    QByteArray Stored(int id)
    {
        return Scalar(dfCmpData, QStringLiteral("SELECT ThemeData FROM tblThemes WHERE ID = ?"), {id}).toByteArray();
    }

    // The highest ID is taken as the row that the call under test stored last.
    int LastID() { return Scalar(dfCmpData, QStringLiteral("SELECT max(ID) FROM tblThemes")).toInt(); }

    AttributedObject Root;
    NoteTrack One{QStringLiteral("Melody")};
    NoteTrack Two{QStringLiteral("Bass")};
    NoteTrack Three{QStringLiteral("Inner")};
    QStringList Listed;
};

TEST_F(ThemeWindows, TheCheckedTracksKeepTheirListPositionsAndTheRangesEdges)
{
    // Melody's only note lies inside the range, but it must not be stored, because only list
    // positions 1 and 2 get checked.
    One.Notes = {{1000, 100, 60, 90, 80}};
    // From 960 to 1920: at the start, past the end, overlong, two at one start.
    Two.Notes = {{960, 100, 40, 100, 75}, {1920, 50, 41, 100, 75}, {1800, 960, 43, 64, 100}};
    // Both of Inner's notes start at 1200, so their stored order shows how notes with the same
    // start are ordered.
    Three.Notes = {{1200, 10, 70, 1, 2}, {1200, 30, 72, 3, 4}};
    int repositoryShown = 0;
    // The builder and then the repository window come through this script. The repository window
    // is counted and closed; the builder gets Bass and Inner checked.
    Sink.Script = [&](QDialog* dialog) {
        if (dynamic_cast<TADOThemeForm*>(dialog)) {
            ++repositoryShown;
            dialog->close();
            return;
        }
        CheckAndOK(dialog, {1, 2});
    };
    // MakeTheme answers 0 here even though a row is stored.
    EXPECT_EQ(Db().MakeTheme(nullptr, &Root, 960, 1920), 0);
    EXPECT_EQ(Listed, (QStringList{"Melody", "Bass", "Inner"}));
    EXPECT_EQ(repositoryShown, 1);
    // Joining Name and TypeID lets one query check both fields of the new row.
    EXPECT_EQ(Scalar(dfCmpData, QStringLiteral("SELECT Name || '/' || TypeID FROM tblThemes")).toString(),
              QStringLiteral("New Theme/0"));
    EXPECT_EQ(Stored(LastID()), Hex("F4 01 00 00  00 00 00 00  03 00 00 00  F0 00 00 00  02 00 00 00"
                                    // track 2: M 2, status 1
                                    "02 00 00 00"
                                    "00 00 00 00  64 00 00 00  01 28 64 4B"
                                    "48 03 00 00  C0 03 00 00  01 2B 40 64"
                                    // track 3: M 2, status 2, the longer first
                                    "02 00 00 00"
                                    "F0 00 00 00  1E 00 00 00  02 48 03 04"
                                    "F0 00 00 00  0A 00 00 00  02 46 01 02"));
}

// The builder's track list has two columns: with more tracks than the list
// is high, the later ones stand in the right half, where a click checks them.
TEST_F(ThemeWindows, TheTrackListFillsTwoColumns)
{
    // Each track sits behind a unique_ptr, so its address stays fixed while the vector grows after
    // the track was adopted.
    std::vector<std::unique_ptr<NoteTrack>> more;
    for (int i = 0; i < 30; ++i) {
        // The names go on from Track 4; with the fixture's three tracks there are 33 in all.
        more.push_back(std::make_unique<NoteTrack>(QStringLiteral("Track %1").arg(i + 4)));
        Root.Adopt(more.back()->Object);
    }
    // The value stays -1 until an item whose left edge is exactly at half the viewport width is
    // found.
    int secondColumn = -1;
    Sink.Script = [&](QDialog* dialog) {
        if (dynamic_cast<TADOThemeForm*>(dialog)) {
            dialog->close();
            return;
        }
        auto* form = dynamic_cast<TThemeForm*>(dialog);
        ASSERT_NE(form, nullptr);
        dialog->show();
        QListWidget* list = form->CheckList();
        const int half = list->viewport()->width() / 2;
        EXPECT_EQ(list->visualItemRect(list->item(0)).left(), 0);
        EXPECT_LE(list->visualItemRect(list->item(0)).width(), half);
        for (int i = 1; i < list->count() && secondColumn < 0; ++i)
            if (list->visualItemRect(list->item(i)).left() == half)
                secondColumn = i;
        // A result above 1 means at least two items stand in the left column before the right one
        // begins.
        ASSERT_GT(secondColumn, 1);
        // Its top lines up with the first item's.
        const QRect r = list->visualItemRect(list->item(secondColumn));
        EXPECT_EQ(r.top(), list->visualItemRect(list->item(0)).top());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 10, r.center().y()));
        EXPECT_EQ(list->item(secondColumn)->checkState(), Qt::Checked);
        EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
        // Rejecting the builder ends it, so only the layout and the click are tested, not what
        // gets stored.
        dialog->reject();
    };
    Db().MakeTheme(nullptr, &Root, 0, 960);
    // Checked again out here, because an ASSERT inside the lambda only returns from the lambda.
    EXPECT_GT(secondColumn, 1);
}

TEST_F(ThemeWindows, CancelBuildsNothingAndNoCheckedTrackStoresTheHeaderAlone)
{
    // Cancelling the builder ends MakeTheme before any repository window appears, so every dialog
    // reaching this script is the builder.
    Sink.Script = [](QDialog* dialog) { static_cast<TThemeForm*>(dialog)->CancelBtn()->click(); };
    EXPECT_EQ(Db().MakeTheme(nullptr, &Root, 0, 960), 0);
    EXPECT_EQ(Scalar(dfCmpData, QStringLiteral("SELECT count(*) FROM tblThemes")).toInt(), 0);

    Sink.Script = [&](QDialog* dialog) {
        // Only the builder is answered, with nothing checked.
        if (!dynamic_cast<TADOThemeForm*>(dialog))
            CheckAndOK(dialog, {});
    };
    EXPECT_EQ(Db().MakeTheme(nullptr, &Root, 0, 960), 0);
    EXPECT_EQ(Stored(LastID()), Hex("F4 01 00 00  00 00 00 00  03 00 00 00  F0 00 00 00  00 00 00 00"));

    // Without note tracks the header still comes from the root.
    AttributedObject empty;
    empty.Attributes = {{"KeySignature", 5}, {"BaseDuration", 120}};
    // A root with no tracks at all still gives a stored header.
    EXPECT_EQ(Db().MakeTheme(nullptr, &empty, 0, 960), 0);
    EXPECT_EQ(Stored(LastID()), Hex("F4 01 00 00  00 00 00 00  05 00 00 00  78 00 00 00  00 00 00 00"));
}

TEST_F(ThemeWindows, PickThemeThenLoadThemeGivesTheBytesBack)
{
    const QByteArray theme = Hex("F4 01 00 00  00 00 00 00  00 00 00 00  F0 00 00 00  01 00 00 00"
                                 "01 00 00 00  00 00 00 00  64 00 00 00  00 3C 64 50");
    QByteArray stream = theme;
    // Even with the picker closed, the stream is stored and its ID is returned.
    Sink.Script = [](QDialog* dialog) { dialog->close(); };  // the close box: the ID still comes back
    const int id = Db().PickTheme(&stream);
    EXPECT_EQ(id, LastID());
    EXPECT_EQ(Stored(id), theme);

    // Starting from "old" shows whether LoadTheme replaced the contents.
    QByteArray loaded("old");
    Sink.Script = [](QDialog* dialog) { dialog->accept(); };
    EXPECT_EQ(Db().LoadTheme(&loaded), id);
    EXPECT_EQ(loaded, theme);

    Sink.Script = [](QDialog* dialog) { dialog->close(); };
    QByteArray untouched("old");
    // Closing the picker answers 0 and leaves the stream as it was.
    EXPECT_EQ(Db().LoadTheme(&untouched), 0);
    EXPECT_EQ(untouched, QByteArray("old"));
}

TEST_F(ThemeWindows, LoadingFromNothingDamagedOrEmptyData)
{
    QByteArray stream("old");
    // With an empty table LoadTheme answers 0, beeps once and shows one message.
    EXPECT_EQ(Db().LoadTheme(&stream), 0);
    EXPECT_EQ(Sink.Messages, QStringList{QStringLiteral("NO saved THEMES exist for this component.")});
    EXPECT_EQ(Sink.Beeps, 1);

    struct Case {
        const char* name;
        QByteArray data;
        bool taken;
    };
    // An empty blob is still taken, with a non-zero ID and no message, yet the stream stays "old".
    // The two blobs whose counts reach past their end are refused with one message.
    const Case cases[] = {
        {"empty", QByteArray(""), true},
        {"tracks past the end", Hex("F4 01 00 00  00 00 00 00  00 00 00 00  F0 00 00 00  02 00 00 00"), false},
        {"notes past the end",
         Hex("F4 01 00 00  00 00 00 00  00 00 00 00  F0 00 00 00  01 00 00 00  02 00 00 00  00"), false},
    };
    for (const Case& c : cases) {
        // The table is emptied for each case, so the accepted dialog picks the only row.
        ASSERT_TRUE(Exec(dfCmpData, QStringLiteral("DELETE FROM tblThemes")));
        ASSERT_TRUE(Exec(dfCmpData, QStringLiteral("INSERT INTO tblThemes (Name, TypeID, ThemeData) VALUES ('T', 0, ?)"),
                         {c.data}));
        Sink.Messages.clear();
        Sink.Script = [](QDialog* dialog) { dialog->accept(); };
        EXPECT_EQ(Db().LoadTheme(&stream) != 0, c.taken) << c.name;
        EXPECT_EQ(stream, QByteArray("old")) << c.name;
        EXPECT_EQ(Sink.Messages.size(), c.taken ? 0 : 1) << c.name;
    }
}

TEST_F(ThemeWindows, TheRepositoryNavigatorInsertsANewEmptyTheme)
{
    // The repository window is built directly here, not through a database call.
    TADOThemeForm form(nullptr);
    form.OpenTable();
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Korvane Themes Repository"));
    // Insert adds a row named New Theme whose ThemeData is empty.
    QTest::mouseClick(form.NavigatorButton(TRepositoryForm::nbInsert), Qt::LeftButton);
    EXPECT_EQ(ListedNames(form), QStringList{"New Theme"});
    EXPECT_EQ(Stored(LastID()), QByteArray(""));
    Sink.Script = [](QDialog* dialog) { dialog->accept(); };
    EXPECT_EQ(Db().EditThemes(nullptr, 0), 0);
}

}  // namespace
