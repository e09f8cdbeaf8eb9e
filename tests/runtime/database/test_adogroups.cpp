// The melodic group repository driven as a user does: notes drawn by
// dragging over the grid, the length and range bars, Insert and Edit
// storing the words written out by hand below, a reload rebuilding the
// levels, and the picker limited to one length.
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "adogroups.h"
#include "databasetest.h"
#include "groupstep.h"
#include "repositoryblobs.h"

namespace {

// Drives the melodic group window against tblGroups. Notes are drawn by pressing, moving and
// releasing over grid cells, the length and range sliders are set directly, and the navigator
// stores the pattern. Stored and Store read and write GroupData, with Store also filling Length.
// Word builds a step word from flags, pitch and duration, so the expected blobs are spelled out as
// words rather than raw hex. A free-standing case checks that the word setters and getters keep
// these fields apart. ReadGroupBlob, WriteGroupBlob and RebuildStepLevels let cases compare
// patterns and levels without going through the form.
class GroupWindow : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        ASSERT_TRUE(Db().Connection(dfCmpData).isOpen());
    }

    std::unique_ptr<TADOGroups> Open()
    {
        auto form = std::make_unique<TADOGroups>(nullptr);
        form->Prepare();
        form->show();
        QCoreApplication::processEvents();
        return form;
    }

    // A drag from one cell to another, as the user draws a note.
    static void Drag(TADOGroups& form, int fromColumn, int toColumn, int row)
    {
        TGroupGrid* grid = form.Grid();
        // Press, move and release on the same row. When fromColumn equals toColumn this draws a
        // one-step note.
        QTest::mousePress(grid, Qt::LeftButton, {}, grid->CellRect(fromColumn, row).center());
        QTest::mouseMove(grid, grid->CellRect(toColumn, row).center());
        QTest::mouseRelease(grid, Qt::LeftButton, {}, grid->CellRect(toColumn, row).center());
    }

    static void Navigate(TRepositoryForm& form, TRepositoryForm::TNavigatorButton button)
    {
        QTest::mouseClick(form.NavigatorButton(button), Qt::LeftButton);
    }

    QByteArray Stored(const QString& name)
    {
        return Scalar(dfCmpData, QStringLiteral("SELECT GroupData FROM tblGroups WHERE Name = ?"), {name})
            .toByteArray();
    }

    void Store(const QString& name, int length, const QByteArray& data)
    {
        ASSERT_TRUE(Exec(dfCmpData, QStringLiteral("INSERT INTO tblGroups (Name, Length, GroupData) VALUES (?, ?, ?)"),
                         {name, length, data}));
    }

    static int32_t Word(int32_t flags, int pitch, int duration)
    {
        // Duration is set first on an empty word, then pitch, then flags, and each setter is
        // expected to leave the other fields alone.
        return SetFlags(SetPitchValue(SetDurationValue(0, int16_t(duration)), int16_t(pitch)), flags);
    }
};

TEST(GroupStepWords, FlagsAndValuesNeverTouchEachOther)
{
    struct Case {
        const char* name;
        int16_t pitch;
        int16_t duration;
        int32_t flags;
    };
    // Covers every flag, no flag, a negative pitch, and the largest values 1023 and 2047.
    const Case cases[] = {
        {"all flags", 23, 24, gsNoteStart | gsNoteEnd | gsFirstNote | gsStepDown},
        {"no flags", 0, 1, 0},
        {"negative pitch", -23, 2, gsStepDown},
        {"largest", 1023, 2047, gsNoteEnd},
    };
    for (const Case& c : cases) {
        const int32_t word = SetFlags(SetPitchValue(SetDurationValue(0, c.duration), c.pitch), c.flags);
        EXPECT_EQ(GetPitchValue(word), c.pitch) << c.name;
        EXPECT_EQ(kvGetDurationValue(word), c.duration) << c.name;
        for (int32_t bit : {gsNoteStart, gsNoteEnd, gsFirstNote, gsStepDown})
            EXPECT_EQ(IsSet(word, bit), (c.flags & bit) != 0) << c.name;
        // Changing the pitch to 5 must leave all flag bits exactly as set.
        EXPECT_EQ(SetPitchValue(word, 5) & (gsNoteStart | gsNoteEnd | gsFirstNote | gsStepDown), c.flags) << c.name;
        // Clearing the flags must leave the pitch readable as before.
        EXPECT_EQ(GetPitchValue(ClearFlags(word, c.flags)), c.pitch) << c.name;
    }
}

TEST_F(GroupWindow, AFreshPatternOfFourStepsStoresFourOneStepNotes)
{
    auto form = Open();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Korvane Melodic Groups and Motives"));
    // Cancel is hidden outside a picker.
    EXPECT_FALSE(form->CancelButton()->isVisible());
    EXPECT_EQ(form->LengthLabel()->text(), QStringLiteral("4"));
    Navigate(*form, TRepositoryForm::nbInsert);
    EXPECT_EQ(Scalar(dfCmpData, QStringLiteral("SELECT Length FROM tblGroups WHERE Name = 'Group'")).toInt(), 4);
    const int32_t one = Word(gsNoteStart | gsNoteEnd, 0, 1);
    // The header is step count 4, range 4 and first level 1, matching the field order used in the
    // damaged cases below.
    const QByteArray expected = Hex("04 00 00 00  04 00 00 00  01 00 00 00");
    QByteArray words;
    // Four one-step notes; only the first carries gsFirstNote. Each word is appended in host byte
    // order through reinterpret_cast.
    for (int32_t w : {one | gsFirstNote, one, one, one})
        words += QByteArray(reinterpret_cast<const char*>(&w), 4);
    EXPECT_EQ(Stored(QStringLiteral("Group")), expected + words);
}

TEST_F(GroupWindow, ANoteOverColumnsTwoAndThreeGivesThreeNotesAndReloads)
{
    auto form = Open();
    // Dragging from column 2 to column 3 on row 3 draws one note at level 3 over steps 2 and 3.
    Drag(*form, 2, 3, 3);
    EXPECT_EQ(form->StepLevels, (std::vector<int32_t>{1, 3, 3, 1}));
    Navigate(*form, TRepositoryForm::nbInsert);
    const std::vector<int32_t> expected = {
        Word(gsNoteStart | gsNoteEnd | gsFirstNote, 0, 1),
        Word(gsNoteStart | gsStepDown, 2, 2),
        Word(gsNoteEnd | gsStepDown, 2, 2),
        Word(gsNoteStart | gsNoteEnd, 2, 1),
    };
    TGroupPattern stored;
    // The blob is decoded instead of compared as hex, so the words, range and first level are
    // checked field by field.
    ASSERT_EQ(ReadGroupBlob(Stored(QStringLiteral("Group")), stored), TBlobRead::Read);
    EXPECT_EQ(stored.Steps, expected);
    EXPECT_EQ(stored.Range, 4);
    EXPECT_EQ(stored.FirstLevel, 1);

    // Another record, then back: the levels come from the words.
    Store(QStringLiteral("Another"), 2, WriteGroupBlob({2, 2, {Word(gsNoteStart, 0, 2), Word(gsNoteEnd, 0, 2)}}));
    // Refresh rereads the list so the record stored directly in the table appears.
    Navigate(*form, TRepositoryForm::nbRefresh);
    ClickName(*form, QStringLiteral("Another"));
    // Levels are rebuilt from the words and the first level, giving {2, 2}, and the length bar
    // follows the step count.
    EXPECT_EQ(form->StepLevels, (std::vector<int32_t>{2, 2}));
    EXPECT_EQ(form->LengthBar()->value(), 2);
    ClickName(*form, QStringLiteral("Group"));
    // Returning to Group rebuilds the same levels and words that were stored.
    EXPECT_EQ(form->StepLevels, (std::vector<int32_t>{1, 3, 3, 1}));
    EXPECT_EQ(form->Steps, expected);
}

TEST_F(GroupWindow, LengtheningAppendsNotesAndShorteningEndsTheLastOne)
{
    auto form = Open();
    Drag(*form, 1, 4, 2);  // one note over all four steps
    // Six steps give seven columns. The two appended steps are one-step notes at level 1.
    form->LengthBar()->setValue(6);
    EXPECT_EQ(form->Grid()->Columns(), 7);
    EXPECT_EQ(form->StepLevels, (std::vector<int32_t>{2, 2, 2, 2, 1, 1}));
    form->LengthBar()->setValue(2);
    // Shortening to 2 cuts the long note, and step 2 is marked as its end.
    ASSERT_EQ(form->Steps.size(), 2u);
    EXPECT_TRUE(IsSet(form->Steps[1], gsNoteEnd));
    EXPECT_EQ(form->LengthLabel()->text(), QStringLiteral("2"));
    form->RangeBar()->setValue(8);
    // A range of 8 gives 9 rows.
    EXPECT_EQ(form->Grid()->Rows(), 9);
    EXPECT_EQ(form->RangeLabel()->text(), QStringLiteral("8"));
    // Reset keeps the current length of 2, puts both steps back at level 1 and sets the range to
    // 2.
    QTest::mouseClick(form->ResetButton(), Qt::LeftButton);
    EXPECT_EQ(form->StepLevels, (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(form->RangeBar()->value(), 2);
}

TEST_F(GroupWindow, EditKeepsTheName)
{
    // Motive holds four default words, with range 4 and first level 1.
    Store(QStringLiteral("Motive"), 4, WriteGroupBlob({4, 1, std::vector<int32_t>(4, DefaultStepWord())}));
    auto form = Open();
    // A one-step note on column 4, row 4, raises only the last step to level 4.
    Drag(*form, 4, 4, 4);
    Navigate(*form, TRepositoryForm::nbEdit);
    // Edit rewrites Motive in place, so no record is added.
    EXPECT_EQ(ListedNames(*form), QStringList{"Motive"});
    TGroupPattern stored;
    ASSERT_EQ(ReadGroupBlob(Stored(QStringLiteral("Motive")), stored), TBlobRead::Read);
    EXPECT_EQ(RebuildStepLevels(stored.Steps, stored.FirstLevel), (std::vector<int32_t>{1, 1, 1, 4}));
}

TEST_F(GroupWindow, DamagedGroupsLeaveThePatternAndNameTheRecord)
{
    struct Case {
        const char* name;
        QByteArray data;
    };
    const Case cases[] = {
        {"length 1", Hex("01 00 00 00  04 00 00 00  01 00 00 00  00 00 00 C0")},
        {"range 25", Hex("02 00 00 00  19 00 00 00  01 00 00 00  00 00 00 C0 00 00 00 C0")},
        {"words missing", Hex("03 00 00 00  04 00 00 00  01 00 00 00  00 00 00 C0")},
        {"header cut", Hex("02 00 00 00  04 00")},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Exec(dfCmpData, QStringLiteral("DELETE FROM tblGroups")));
        // The Length column is 2 in every case, while the blob's own header may say otherwise.
        Store(QStringLiteral("broken"), 2, c.data);
        Sink.Messages.clear();
        auto form = Open();
        // Each damaged blob leaves the window's 4-step pattern in place, and one message names the
        // record.
        EXPECT_EQ(form->Steps.size(), 4u) << c.name;
        ASSERT_EQ(Sink.Messages.size(), 1) << c.name;
        EXPECT_TRUE(Sink.Messages[0].contains(QStringLiteral("\"broken\""))) << qPrintable(Sink.Messages[0]);
    }
}

TEST_F(GroupWindow, PickListsOneLengthOnlyAndCancelGivesNothing)
{
    Store(QStringLiteral("Four"), 4, WriteGroupBlob({4, 1, std::vector<int32_t>(4, DefaultStepWord())}));
    // Two records of different lengths, so the picker's filter can be seen at work.
    Store(QStringLiteral("Eight"), 8, WriteGroupBlob({4, 1, std::vector<int32_t>(8, DefaultStepWord())}));
    QStringList listed;
    bool lengthFixed = false;
    Sink.Script = [&](QDialog* dialog) {
        auto* form = dynamic_cast<TADOGroups*>(dialog);
        ASSERT_NE(form, nullptr);
        dialog->show();
        listed = ListedNames(*form);
        // In the picker the length bar is disabled and fixed at 8, the requested length.
        lengthFixed = !form->LengthBar()->isEnabled() && form->LengthBar()->value() == 8;
        EXPECT_TRUE(form->CancelButton()->isVisible());
        // Raises only the eighth step to level 2.
        Drag(*form, 8, 8, 2);
        QTest::mouseClick(form->OKButton(), Qt::LeftButton);
    };
    int* words = nullptr;
    // The return value is the word count, and words points at a new array of 8, freed below.
    ASSERT_EQ(Db().PickGroup(8, &words), 8);
    EXPECT_EQ(listed, QStringList{"Eight"});
    EXPECT_TRUE(lengthFixed);
    EXPECT_EQ(RebuildStepLevels(std::vector<int32_t>(words, words + 8), 1),
              (std::vector<int32_t>{1, 1, 1, 1, 1, 1, 1, 2}));
    delete[] words;

    Sink.Script = [](QDialog* dialog) {
        QTest::mouseClick(static_cast<TADOGroups*>(dialog)->CancelButton(), Qt::LeftButton);
    };
    // A non-null value placed beforehand shows that Cancel resets words to nullptr and returns 0.
    words = reinterpret_cast<int*>(1);
    EXPECT_EQ(Db().PickGroup(8, &words), 0);
    EXPECT_EQ(words, nullptr);
    Sink.Script = [](QDialog* dialog) { dialog->accept(); };
    // An accepted group editor returns 0.
    EXPECT_EQ(Db().EditGroups(nullptr), 0);
}

}  // namespace
