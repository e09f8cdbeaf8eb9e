// The cadence repository driven as a user does: notes switched by clicks in
// the 32-row grid, chords added and removed through the menus, durations on
// the bar, Insert and Edit storing the cadence as the bytes written out by
// hand below, and the pickers handing out what the grid shows.
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "adocadences.h"
#include "databasetest.h"
#include "repositoryblobs.h"

namespace {

// Drives the cadence window with real clicks, menu actions and key presses against the composition
// database, then compares the bytes in tblCadences with blobs spelled out in hex. Every case opens
// a fresh form with Open, which prepares and shows it and lets pending events run, so the grid has
// its on-screen geometry before ClickPitch works out cell centres. Stored and Store read and write
// the CadenceData column directly, so what is expected does not depend on the form's own reader.
// The picker cases go through Db() with a Sink.Script that gets the modal dialog, acts on it and
// ends it; the entry or mask array handed back is then checked and freed here.
class CadenceWindow : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // Stops the case at once if the composition database cannot be opened, since every
        // expectation below reads or writes tblCadences through that connection.
        ASSERT_TRUE(Db().Connection(dfCmpData).isOpen());
    }

    std::unique_ptr<TADOCadencesForm> Open()
    {
        auto form = std::make_unique<TADOCadencesForm>(nullptr);
        form->Prepare();
        form->show();
        // Lets the show and layout events run, so CellRect returns the positions the mouse clicks
        // actually land on.
        QCoreApplication::processEvents();
        return form;
    }

    // Row r stands for the pitch 31 - r.
    static void ClickPitch(TADOCadencesForm& form, int chord, int pitch)
    {
        // Column chord + 1 skips the label column 0. With row = 31 - pitch, pitch 0 lands on the
        // bottom row 31 and pitch 31 on the top row 0.
        QTest::mouseClick(form.Grid(), Qt::LeftButton, {}, form.Grid()->CellRect(chord + 1, 31 - pitch).center());
    }

    static void Choose(QMenu* menu, const char* text)
    {
        // The text must match exactly, ellipsis included. Triggering the action runs its handler
        // without opening the menu.
        for (QAction* action : menu->actions())
            if (action->text() == QLatin1String(text)) {
                action->trigger();
                return;
            }
        // An action text that is not found is reported with that text, but the case goes on
        // running.
        ADD_FAILURE() << text;
    }

    static void Navigate(TRepositoryForm& form, TRepositoryForm::TNavigatorButton button)
    {
        QTest::mouseClick(form.NavigatorButton(button), Qt::LeftButton);
    }

    QByteArray Stored(const QString& name)
    {
        // Reads the bytes exactly as stored, without going through the form, so the window's
        // reader cannot hide a wrong write.
        return Scalar(dfCmpData, QStringLiteral("SELECT CadenceData FROM tblCadences WHERE Name = ?"), {name})
            .toByteArray();
    }

    void Store(const QString& name, const QByteArray& data)
    {
        ASSERT_TRUE(Exec(dfCmpData, QStringLiteral("INSERT INTO tblCadences (Name, CadenceData) VALUES (?, ?)"),
                         {name, data}));
    }
};

TEST_F(CadenceWindow, ANewCadenceStoredAtOnceIsTwoBlankChords)
{
    auto form = Open();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Cadences and Endings"));
    // With an empty table the window starts on a blank cadence of two chords, so three columns are
    // expected: the label column plus two chord columns.
    EXPECT_EQ(form->RecordCount(), 0);
    EXPECT_EQ(form->Grid()->ColumnCount(), 3);
    Navigate(*form, TRepositoryForm::nbInsert);
    // Version 501, N 2, then (mask 0, duration 1) twice.
    EXPECT_EQ(Stored(QStringLiteral("New Cadence")),
              Hex("F5 01 02 00  00 00 00 00 01 00 00 00  00 00 00 00 01 00 00 00"));
    // The inserted record becomes the current one under the default name, and the list stays
    // usable afterwards.
    EXPECT_EQ(form->CurrentName(), QStringLiteral("New Cadence"));
    EXPECT_TRUE(form->List()->isEnabled());
}

TEST_F(CadenceWindow, CAndTheEAndGAboveItStoreMask91)
{
    auto form = Open();
    // Pitches 0, 4 and 7 set bits 0, 4 and 7 of chord 1's mask: 0x01 + 0x10 + 0x80 = 0x91, stored
    // little-endian as 91 00 00 00.
    for (int pitch : {0, 4, 7})
        ClickPitch(*form, 0, pitch);
    ClickPitch(*form, 1, 31);  // the top row is bit 31
    ClickPitch(*form, 1, 5);
    ClickPitch(*form, 1, 5);   // a second click switches it off
    Navigate(*form, TRepositoryForm::nbInsert);
    // Chord 2 keeps only bit 31, because the two clicks on pitch 5 cancel each other. That gives
    // 0x80000000, written as 00 00 00 80.
    EXPECT_EQ(Stored(QStringLiteral("New Cadence")),
              Hex("F5 01 02 00  91 00 00 00 01 00 00 00  00 00 00 80 01 00 00 00"));
}

TEST_F(CadenceWindow, TheCRowsCarryOctaveLabelsOneToThreeFromTheBottom)
{
    auto form = Open();
    TCadenceGrid* grid = form->Grid();
    struct Case {
        int row;
        int pitch;
    };
    // By ClickPitch's mapping, pitch 0 is row 31, 12 is row 19, 24 is row 7 and 31 is row 0. IsOn
    // column 1 is chord 1.
    for (const Case& c : {Case{31, 0}, Case{19, 12}, Case{7, 24}, Case{0, 31}}) {
        ClickPitch(*form, 0, c.pitch);
        EXPECT_TRUE(grid->IsOn(1, c.row)) << c.row;
    }
    form->RebuildMasks();
    // RebuildMasks collects the grid into Masks. Bits 0, 12, 24 and 31 give 0x00000001 +
    // 0x00001000 + 0x01000000 + 0x80000000 = 0x81001001.
    EXPECT_EQ(uint32_t(form->Masks[0]), 0x81001001u);
    // The label column's C cells are painted in the stored colour 0xFF8000
    // (blue-green-red), a switched-on white key in 0x7070FF, a black key's in 0x0000FF.
    const QImage shot = grid->grab().toImage();
    // Row 19 is pitch 12, a C row. Its label cell's stored colour 0xFF8000, read with blue in the
    // high byte, comes out as RGB (0, 128, 255).
    EXPECT_EQ(shot.pixelColor(grid->CellRect(0, 19).center()), QColor(0, 128, 255));
    // Row 31 is pitch 0, switched on in chord 1. The colour 0x7070FF, read the same way, gives RGB
    // (255, 112, 112).
    EXPECT_EQ(shot.pixelColor(grid->CellRect(1, 31).center()), QColor(255, 112, 112));
    // Pitch 1 is row 30. Once it is switched on in chord 1 that cell is expected red, while chord
    // 2's cell in the same row, left off, is expected black.
    ClickPitch(*form, 0, 1);
    const QImage again = grid->grab().toImage();
    EXPECT_EQ(again.pixelColor(grid->CellRect(1, 30).center()), QColor(255, 0, 0));
    EXPECT_EQ(again.pixelColor(grid->CellRect(2, 30).center()), QColor(0, 0, 0));
}

// The label column is as wide as a chord column: 48 pixels of the C colour
// on a C row, and a click 40 pixels into it switches no chord's cell on.
TEST_F(CadenceWindow, TheLabelColumnIsFortyEightPixelsWide)
{
    auto form = Open();
    TCadenceGrid* grid = form->Grid();
    const QImage shot = grid->grab().toImage();
    const int left = grid->CellRect(0, 19).left();
    int painted = 0;
    // Walks right from the label cell's left edge until the C colour starts, so the outline pixels
    // are left out of the width counted next.
    for (int x = left; x < shot.width() && shot.pixelColor(x, grid->CellRect(0, 19).center().y()) != QColor(0, 128, 255); ++x)
        ++painted;  // the outline's first column
    int width = 0;
    // Counts the unbroken run of C-coloured pixels on row 19's centre line.
    for (int x = left + painted; shot.pixelColor(x, grid->CellRect(0, 19).center().y()) == QColor(0, 128, 255); ++x)
        ++width;
    // A width of 46 to 48 leaves room for outline pixels that fall inside the 48-pixel column.
    EXPECT_GE(width, 46);
    EXPECT_LE(width, 48);
    // A point 40 pixels in still lies inside the label column, so clicking on row 31 must leave
    // chord 1's pitch 0 off.
    QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(left + 40, grid->CellRect(0, 31).center().y()));
    EXPECT_FALSE(grid->IsOn(1, 31));
    // Chord 1's column starts exactly one 48-pixel column to the right of the label column.
    EXPECT_EQ(grid->CellRect(1, 0).left() - left, 48);
    // The navigator's buttons show pictures, each its own.
    std::vector<QImage> pictures;
    for (int b = 0; b < TRepositoryForm::NavigatorButtonCount; ++b) {
        QToolButton* button = form->NavigatorButton(TRepositoryForm::TNavigatorButton(b));
        ASSERT_FALSE(button->icon().isNull()) << b;
        pictures.push_back(button->icon().pixmap(16, 16).toImage());
        // Compares each 16×16 picture with every earlier one, so any two equal icons fail and both
        // indices are reported.
        for (int other = 0; other < b; ++other)
            EXPECT_NE(pictures[size_t(other)], pictures.back()) << other << " and " << b;
    }
}

TEST_F(CadenceWindow, ADurationOnChordTwoIsStoredForThatChordOnly)
{
    auto form = Open();
    // Raises the count from two chords to three, so chord index 1 has a chord on either side of
    // it.
    Choose(form->CadenceMenu(), "Add Chord...");
    // The click sets bit 3 (0x08) in chord index 1 and also makes that chord current, so the
    // duration bar acts on it.
    ClickPitch(*form, 1, 3);  // selects chord 2
    EXPECT_EQ(form->CurrentChord, 1);
    form->DurBar()->setFocus();
    // Four Right presses move the bar from its default of 1 to 5, which the label then shows.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(form->DurBar(), Qt::Key_Right);
    EXPECT_EQ(form->DurLabel()->text(), QStringLiteral("5"));
    Navigate(*form, TRepositoryForm::nbInsert);
    // Only the middle pair changes, to mask 0x08 and duration 5. The chords on either side stay at
    // mask 0 and duration 1, with the count now 3.
    EXPECT_EQ(Stored(QStringLiteral("New Cadence")),
              Hex("F5 01 03 00  00 00 00 00 01 00 00 00  08 00 00 00 05 00 00 00  00 00 00 00 01 00 00 00"));
}

TEST_F(CadenceWindow, AWindowLowerThanTheGridShowsItsLowestRows)
{
    auto form = Open();
    TCadenceGrid* grid = form->Grid();
    EXPECT_TRUE(grid->visibleRegion().contains(grid->CellRect(1, 0).center()));
    // A height of 260 pixels is shorter than the grid, so the grid can no longer show all 32 rows
    // at once.
    form->resize(form->width(), 260);
    QCoreApplication::processEvents();
    // The grid is scrolled to its bottom: row 31 (pitch 0) is visible and row 0 is out of view.
    EXPECT_TRUE(grid->visibleRegion().contains(grid->CellRect(1, 31).center()));
    EXPECT_FALSE(grid->visibleRegion().contains(grid->CellRect(1, 0).center()));
}

TEST_F(CadenceWindow, RemoveChordKeepsTheLastOne)
{
    auto form = Open();
    // Removing from two chords leaves one; ColumnCount still counts the label column.
    Choose(form->GridMenu(), "Remove Chord...");
    EXPECT_EQ(form->Grid()->ColumnCount(), 2);
    EXPECT_EQ(form->Durations.size(), 1u);
    // The same command from the other menu is refused on the last chord, so the count and
    // Durations stay at one.
    Choose(form->CadenceMenu(), "Remove Chord...");
    EXPECT_EQ(form->Grid()->ColumnCount(), 2);
    EXPECT_EQ(form->Durations.size(), 1u);
    Choose(form->GridMenu(), "Add Chord...");
    EXPECT_EQ(form->Grid()->ColumnCount(), 3);
    // The chord added back starts with duration 1, like the one that was kept.
    EXPECT_EQ(form->Durations, (std::vector<int32_t>{1, 1}));
}

TEST_F(CadenceWindow, TheBarPicksTheChordUnderItOrTheLastOne)
{
    auto form = Open();
    Choose(form->CadenceMenu(), "Add Chord...");
    TCadenceTopBox* bar = form->TopBox();
    const int y = 5;
    struct Case {
        const char* name;
        int x;
        int chord;
    };
    // The centre of grid column 2 picks chord index 1. The label column picks chord 0. A point 30
    // pixels past column 3, the last of the three chords, falls back to the last chord, index 2.
    const Case cases[] = {
        {"second column", form->Grid()->CellRect(2, 0).center().x(), 1},
        {"label column", form->Grid()->CellRect(0, 0).center().x(), 0},
        {"right of the last", form->Grid()->CellRect(3, 0).right() + 30, 2},
    };
    for (const Case& c : cases) {
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(c.x, y));
        EXPECT_EQ(form->CurrentChord, c.chord) << c.name;
    }
}

TEST_F(CadenceWindow, EditRewritesTheCurrentCadenceAndKeepsItsName)
{
    Store(QStringLiteral("Plagal"), Hex("F5 01 01 00  01 00 00 00 02 00 00 00"));
    Store(QStringLiteral("Authentic"), Hex("F5 01 01 00  91 00 00 00 03 00 00 00"));
    auto form = Open();
    // Names are listed alphabetically, and the first one, Authentic, is current on opening, so its
    // mask 0x91 and duration 3 are shown.
    EXPECT_EQ(ListedNames(*form), (QStringList{"Authentic", "Plagal"}));
    EXPECT_EQ(form->Masks, (std::vector<int32_t>{0x91}));
    EXPECT_EQ(form->DurBar()->value(), 3);
    ClickName(*form, QStringLiteral("Plagal"));
    EXPECT_EQ(form->Durations, (std::vector<int32_t>{2}));
    EXPECT_EQ(form->CadenceName, QStringLiteral("Plagal"));
    // Pitch 4 adds 0x10 to Plagal's mask 0x01, which gives 0x11. Its duration of 2 is kept.
    ClickPitch(*form, 0, 4);
    Navigate(*form, TRepositoryForm::nbEdit);
    EXPECT_EQ(Stored(QStringLiteral("Plagal")), Hex("F5 01 01 00  11 00 00 00 02 00 00 00"));
    // Edit overwrites the current record in place, so no record is added and both names remain.
    EXPECT_EQ(ListedNames(*form), (QStringList{"Authentic", "Plagal"}));
}

TEST_F(CadenceWindow, EmptyOtherAndDamagedDataShowNoChordAndKeepTheListUsable)
{
    struct Case {
        const char* name;
        QByteArray data;
        bool message;
    };
    // An empty blob and one whose first word is F6 01 instead of F5 01 load with no message. A
    // count of 2 with only one pair, or a single byte, counts as damaged and gives one message.
    const Case cases[] = {
        {"empty", QByteArray(""), false},
        {"other version", Hex("F6 01 01 00  91 00 00 00 01 00 00 00"), false},
        {"count past the end", Hex("F5 01 02 00  91 00 00 00 01 00 00 00"), true},
        {"too short", Hex("F5"), true},
    };
    for (const Case& c : cases) {
        // The table is cleared on each pass, so A and B are the only records and the previous case
        // leaves nothing behind.
        ASSERT_TRUE(Exec(dfCmpData, QStringLiteral("DELETE FROM tblCadences")));
        Store(QStringLiteral("A"), Hex("F5 01 01 00  91 00 00 00 01 00 00 00"));
        Store(QStringLiteral("B"), c.data);
        Sink.Messages.clear();
        auto form = Open();
        ClickName(*form, QStringLiteral("B"));
        // In every case B shows no chord column and no masks; only whether a message appears
        // differs.
        EXPECT_EQ(form->Grid()->ColumnCount(), 1) << c.name;
        EXPECT_TRUE(form->Masks.empty()) << c.name;
        EXPECT_TRUE(form->List()->isEnabled()) << c.name;
        EXPECT_EQ(Sink.Messages.size(), c.message ? 1 : 0) << c.name;
        if (c.message) {
            EXPECT_TRUE(Sink.Messages[0].contains(QStringLiteral("\"B\""))) << qPrintable(Sink.Messages[0]);
        }
        // Switching back to A must still load its mask 0x91, showing that the failed read did not
        // lock the list.
        ClickName(*form, QStringLiteral("A"));  // the list still moves
        EXPECT_EQ(form->Masks, (std::vector<int32_t>{0x91})) << c.name;
        // Closing the form before reading back means any write made on close would show up in the
        // check below.
        form.reset();
        EXPECT_EQ(Stored(QStringLiteral("B")), c.data) << c.name;
    }
}

TEST_F(CadenceWindow, PickCadenceEntryFreesTheOldArraysAndCountsTheColumns)
{
    // Half holds two chords: mask 0x91 with duration 2, and mask 0x80 with duration 4.
    Store(QStringLiteral("Half"), Hex("F5 01 02 00  91 00 00 00 02 00 00 00  80 00 00 00 04 00 00 00"));
    const int id = Scalar(dfCmpData, QStringLiteral("SELECT ID FROM tblCadences WHERE Name = 'Half'")).toInt();
    Sink.Script = [](QDialog* dialog) {
        auto* form = dynamic_cast<TADOCadencesForm*>(dialog);
        ASSERT_NE(form, nullptr);
        dialog->show();
        Choose(form->CadenceMenu(), "Add Chord...");  // not stored: still handed out
        // Chord index 2 is the one just added. Pitch 12 sets bit 12, which gives 0x1000, and its
        // duration stays at the default 1.
        ClickPitch(*form, 2, 12);
        dialog->close();
    };
    TCadence entry;
    // The entry starts out holding arrays of its own, which the pick has to replace without losing
    // or reusing them.
    entry.Count = 1;
    entry.Masks = new int32_t[1]{7};
    entry.Durations = new uint8_t[1]{9};
    // Under the address sanitizer a leak or a double free of these shows.
    EXPECT_EQ(Db().PickCadenceEntry(&entry), 1);
    EXPECT_EQ(entry.ID, id);
    EXPECT_EQ(entry.Name, QStringLiteral("Half"));
    // Three chords are handed back: Half's two plus the unsaved added one.
    ASSERT_EQ(entry.Count, 3);
    EXPECT_EQ(std::vector<int32_t>(entry.Masks, entry.Masks + 3), (std::vector<int32_t>{0x91, 0x80, 0x1000}));
    EXPECT_EQ(std::vector<uint8_t>(entry.Durations, entry.Durations + 3), (std::vector<uint8_t>{2, 4, 1}));
    // A second pick over the filled record frees what the first made.
    Sink.Script = [](QDialog* dialog) { dialog->close(); };
    EXPECT_EQ(Db().PickCadenceEntry(&entry), 1);
    EXPECT_EQ(entry.Count, 2);
    // The caller owns the last arrays handed out and frees them with delete[].
    delete[] entry.Masks;
    delete[] entry.Durations;
}

TEST_F(CadenceWindow, PickCadenceHandsOutTheMasks)
{
    // With an empty table the dialog opens on a blank two-chord cadence. Pitch 7 on chord 2 sets
    // 0x80 there.
    Sink.Script = [](QDialog* dialog) {
        auto* form = dynamic_cast<TADOCadencesForm*>(dialog);
        ASSERT_NE(form, nullptr);
        dialog->show();
        ClickPitch(*form, 1, 7);
        QTest::mouseClick(form->OKButton(), Qt::LeftButton);
    };
    int* masks = nullptr;
    // The return value is the chord count, and masks points at a new array of that many masks,
    // freed here after the check.
    ASSERT_EQ(Db().PickCadence(&masks), 2);
    EXPECT_EQ(std::vector<int>(masks, masks + 2), (std::vector<int>{0, 0x80}));
    delete[] masks;
    Sink.Script = [](QDialog* dialog) { dialog->reject(); };
    // A rejected cadence editor returns 0.
    EXPECT_EQ(Db().EditCadences(nullptr), 0);
}

TEST_F(CadenceWindow, CadenceBlobsReadAsWrittenByHand)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        TBlobRead read;
        std::vector<int32_t> masks;
    };
    // The count FF FF read unsigned means 65535 pairs when only one is present. Half a pair is 4
    // bytes short. Both are damaged.
    const Case cases[] = {
        {"none", QByteArray(), TBlobRead::Empty, {}},
        {"zero chords", Hex("F5 01 00 00"), TBlobRead::Read, {}},
        {"one chord", Hex("F5 01 01 00  91 00 00 00 01 00 00 00"), TBlobRead::Read, {0x91}},
        {"count read unsigned", Hex("F5 01 FF FF  91 00 00 00 01 00 00 00"), TBlobRead::Damaged, {5}},
        {"half a pair", Hex("F5 01 01 00  91 00 00 00"), TBlobRead::Damaged, {5}},
    };
    for (const Case& c : cases) {
        // Each case starts from the chords {5}, {1}. A damaged read is expected to leave mask 5 as
        // it was, and an empty read is not checked.
        TCadenceChords chords{{5}, {1}};
        EXPECT_EQ(ReadCadenceBlob(c.bytes, chords), c.read) << c.name;
        if (c.read != TBlobRead::Empty) {
            EXPECT_EQ(chords.Masks, c.masks) << c.name;
        }
    }
}

}  // namespace
