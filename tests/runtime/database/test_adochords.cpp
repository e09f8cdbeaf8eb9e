// The chord and scale repository windows driven as a user does: every
// record listed by name, the row of cells toggled by clicks in its second
// row, Insert and Edit storing the row, the pickers and editors through the
// connection, damaged and missing data, and failures of the data layer.
#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "adochords.h"
#include "adoscales.h"
#include "databasetest.h"
#include "fakefactory.h"
#include "fakeiocontroller.h"
#include "kvcmpdatadb.h"

namespace {

// Drives the chord and scale windows with clicks and keys against the stock tables of the
// composition database, checking both what the window shows and what lands in tblChords or
// tblScales. Open builds either form with a factory that has Controller as its audio controller,
// or with NoController, then prepares and shows it and lets events run, so CellRect lines up with
// the screen. Cells are clicked in row 1; row 0 is a header. Blob reads the stored bytes straight
// from the table, and ReadIntervalBlob decodes them, so checks do not rest on the form. Pickers
// and editors are reached through Db() and a Sink.Script that acts on the modal dialog before it
// ends.
class ChordWindows : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // Only Factory is given the controller. NoController is left without one so the audition
        // button can be tested in both states.
        Factory.AudioController = &Controller;
        // The file with its stock, before the test looks into it.
        ASSERT_TRUE(Db().Connection(dfCmpData).isOpen());
    }

    template <class Form>
    std::unique_ptr<Form> Open(bool withController = true)
    {
        // Passing false gives the form the factory that has no audio controller.
        auto form = std::make_unique<Form>(nullptr, withController ? &Factory : &NoController);
        form->Prepare();
        form->show();
        QCoreApplication::processEvents();
        return form;
    }

    void ClickCell(TADOChordsForm& form, int column, int row)
    {
        QTest::mouseClick(form.Grid(), Qt::LeftButton, {}, form.Grid()->CellRect(column, row).center());
    }

    void Navigate(TRepositoryForm& form, TRepositoryForm::TNavigatorButton button)
    {
        QTest::mouseClick(form.NavigatorButton(button), Qt::LeftButton);
    }

    QByteArray Blob(const char* table, const char* field, const QString& name)
    {
        // The table and field names are put into the text with arg, while the record name is bound
        // as a parameter.
        return Scalar(dfCmpData, QStringLiteral("SELECT %1 FROM %2 WHERE Name = ?").arg(field, table), {name})
            .toByteArray();
    }

    FakeIOController Controller;
    FakeFactory Factory;
    FakeFactory NoController;
};

TEST_F(ChordWindows, EveryChordIsListedByName)
{
    auto form = Open<TADOChordsForm>();
    const QStringList names = ListedNames(*form);
    // The stock file holds 28 chords, and in alphabetical order maj is at index 22.
    ASSERT_EQ(names.size(), 28);
    EXPECT_EQ(names.indexOf(QStringLiteral("maj")), 22);  // the 23rd by name
    // The first record is current and its row on screen.
    EXPECT_EQ(form->CurrentName(), names[0]);
    // The first record is loaded on opening, so its row already has at least one interval set.
    EXPECT_NE(form->Row.LowMask, 0u);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Chords"));
    // A chord row has 121 columns, while the scale window's has 128.
    EXPECT_EQ(form->Grid()->Columns(), 121);
}

TEST_F(ChordWindows, NavigatorHintsNameTheKind)
{
    struct Case {
        const char* name;
        bool scales;
        QStringList hints;
    };
    const Case cases[] = {
        {"chords", false, {"Insert chord", "Delete chord", "Edit chord", "Refresh chords list"}},
        {"scales", true, {"Insert scale", "Delete scale", "Edit scale", "Refresh scales list"}},
    };
    // The same checks run on both windows. The four navigator hints follow button order: Insert,
    // Delete, Edit, Refresh.
    for (const Case& c : cases) {
        std::unique_ptr<TADOChordsForm> form;
        if (c.scales)
            form = Open<TADOScalesForm>();
        else
            form = Open<TADOChordsForm>();
        QStringList hints;
        for (int b = 0; b < TRepositoryForm::NavigatorButtonCount; ++b)
            hints << form->NavigatorButton(TRepositoryForm::TNavigatorButton(b))->toolTip();
        EXPECT_EQ(hints, c.hints) << c.name;
        EXPECT_EQ(form->AuditionButton()->toolTip(), QStringLiteral("Click and hold to preview pattern")) << c.name;
    }
}

TEST_F(ChordWindows, AClickInTheHeaderRowChangesNothing)
{
    auto form = Open<TADOChordsForm>();
    ClickName(*form, QStringLiteral("maj"));
    const TIntervalSet before = form->Row;
    // Row 0 is the header, so clicks there must leave both masks as they were.
    ClickCell(*form, 2, 0);
    ClickCell(*form, 12, 0);
    EXPECT_EQ(form->Row.LowMask, before.LowMask);
    EXPECT_EQ(form->Row.HighMask, before.HighMask);
    // In row 1, column c toggles bit c of LowMask for c below 64. Column 2 adds 1u << 2 = 4.
    ClickCell(*form, 2, 1);
    EXPECT_EQ(form->Row.LowMask, before.LowMask | (1u << 2));
    // A second click on the same cell toggles the bit off again, which brings back the snapshot.
    ClickCell(*form, 2, 1);
    EXPECT_EQ(form->Row.LowMask, before.LowMask);
}

TEST_F(ChordWindows, InsertAfterEditingARowAddsNewChordAndLeavesTheOriginal)
{
    auto form = Open<TADOChordsForm>();
    ClickName(*form, QStringLiteral("maj"));
    const QByteArray majBefore = Blob("tblChords", "ChordData", QStringLiteral("maj"));
    ClickCell(*form, 2, 1);  // add the ninth's 2
    Navigate(*form, TRepositoryForm::nbInsert);
    EXPECT_TRUE(Sink.Messages.isEmpty()) << qPrintable(Sink.Messages.join(" | "));

    // Insert writes a new record, so maj's stored bytes stay exactly as they were before the
    // click.
    EXPECT_EQ(Blob("tblChords", "ChordData", QStringLiteral("maj")), majBefore);
    TIntervalSet stored;
    ASSERT_EQ(ReadIntervalBlob(Blob("tblChords", "ChordData", QStringLiteral("New Chord")), stored), TBlobRead::Read);
    // maj's {0, 4, 7} plus the clicked 2 gives {0, 2, 4, 7}, and nothing is set past column 63.
    EXPECT_EQ(stored.LowMask, MakeIntervalSet({0, 2, 4, 7}).LowMask);
    EXPECT_EQ(stored.HighMask, 0u);
    // The list is refreshed and the new chord is current.
    EXPECT_EQ(ListedNames(*form).size(), 29);
    EXPECT_EQ(form->CurrentName(), QStringLiteral("New Chord"));
}

TEST_F(ChordWindows, EditReplacesTheCurrentChordsIntervals)
{
    auto form = Open<TADOChordsForm>();
    ClickName(*form, QStringLiteral("m"));
    // Column 10 adds the 10 to m's stored {0, 3, 7}.
    ClickCell(*form, 10, 1);
    Navigate(*form, TRepositoryForm::nbEdit);
    TIntervalSet stored;
    ASSERT_EQ(ReadIntervalBlob(Blob("tblChords", "ChordData", QStringLiteral("m")), stored), TBlobRead::Read);
    EXPECT_EQ(stored.LowMask, MakeIntervalSet({0, 3, 7, 10}).LowMask);
    // Edit replaces m in place, so the record count stays at 28.
    EXPECT_EQ(ListedNames(*form).size(), 28);
}

TEST_F(ChordWindows, AClickOnColumn64OfAnEmptyScaleRowStoresTheHighMasksFirstBit)
{
    ASSERT_TRUE(Exec(dfCmpData, QStringLiteral("DELETE FROM tblScales")));
    auto form = Open<TADOScalesForm>();
    EXPECT_EQ(form->Grid()->Columns(), 128);
    EXPECT_EQ(form->RecordCount(), 0);
    // Column 64 is the first column past the low mask, so it sets bit 0 of HighMask and leaves
    // LowMask at 0.
    ClickCell(*form, 64, 1);
    EXPECT_EQ(form->Row.LowMask, 0u);
    EXPECT_EQ(form->Row.HighMask, 1u);
    Navigate(*form, TRepositoryForm::nbInsert);
    // Version 500, header word 1 (none read), 0, the low mask, the high mask.
    EXPECT_EQ(Blob("tblScales", "ScaleData", QStringLiteral("New Scale")),
              Hex("F4 01 01 00 00 00  00 00 00 00 00 00 00 00  01 00 00 00 00 00 00 00"));
}

TEST_F(ChordWindows, ARecordWithoutDataShowsAnEmptyRowAndKeepsTheHeaderWord)
{
    ASSERT_TRUE(Exec(dfCmpData, QStringLiteral("DELETE FROM tblChords")));
    // A holds mask 0x91, that is {0, 4, 7}, with header word 7. B has an empty blob.
    ASSERT_TRUE(Exec(dfCmpData, QStringLiteral("INSERT INTO tblChords (Name, ChordData) VALUES (?, ?), (?, ?)"),
                     {QStringLiteral("A"), Hex("F4 01 07 00 00 00  91 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00"),
                      QStringLiteral("B"), QByteArray("")}));
    auto form = Open<TADOChordsForm>();
    EXPECT_EQ(form->Row.LowMask, MakeIntervalSet({0, 4, 7}).LowMask);
    EXPECT_EQ(form->Row.HeaderWord, 7);
    // An empty blob clears both masks but keeps the header word left from A, and it raises no
    // message.
    ClickName(*form, QStringLiteral("B"));
    EXPECT_EQ(form->Row.LowMask, 0u);
    EXPECT_EQ(form->Row.HighMask, 0u);
    EXPECT_EQ(form->Row.HeaderWord, 7);
    EXPECT_TRUE(Sink.Messages.isEmpty());
}

TEST_F(ChordWindows, ADamagedBlobShowsAnEmptyRowNamesTheRecordAndStaysAsItIs)
{
    struct Case {
        const char* name;
        QByteArray blob;
    };
    // A whole blob is 22 bytes, as in the scale case above. A 5-byte, a 23-byte and a 4096-byte
    // blob must all be treated as damaged.
    const Case cases[] = {
        {"short", Hex("F4 01 01 00 00")},
        {"long", QByteArray(23, '\x01')},
        {"huge", QByteArray(4096, '\x7f')},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Exec(dfCmpData, QStringLiteral("DELETE FROM tblChords")));
        ASSERT_TRUE(Exec(dfCmpData, QStringLiteral("INSERT INTO tblChords (Name, ChordData) VALUES (?, ?)"),
                         {QStringLiteral("broken"), c.blob}));
        Sink.Messages.clear();
        auto form = Open<TADOChordsForm>();
        EXPECT_EQ(form->Row.LowMask, 0u) << c.name;
        EXPECT_EQ(form->Row.HighMask, 0u) << c.name;
        // Exactly one message is raised, and it names the record in quotes.
        ASSERT_EQ(Sink.Messages.size(), 1) << c.name;
        EXPECT_TRUE(Sink.Messages[0].contains(QStringLiteral("\"broken\""))) << qPrintable(Sink.Messages[0]);
        // Closing the form first means a rewrite on close would show up in the comparison below.
        form.reset();
        EXPECT_EQ(Blob("tblChords", "ChordData", QStringLiteral("broken")), c.blob) << c.name;
    }
}

TEST_F(ChordWindows, DeleteAsksAndRemovesOnlyWhenConfirmed)
{
    auto form = Open<TADOChordsForm>();
    ClickName(*form, QStringLiteral("dim"));
    Sink.Answer = 1;  // Cancel
    Navigate(*form, TRepositoryForm::nbDelete);
    // Delete asks this one question before it does anything.
    EXPECT_EQ(Sink.Questions, QStringList{QStringLiteral("Delete record?")});
    EXPECT_EQ(ListedNames(*form).size(), 28);
    Sink.Answer = 0;  // OK
    Navigate(*form, TRepositoryForm::nbDelete);
    // After OK the record is gone from both the list and the table.
    EXPECT_EQ(ListedNames(*form).size(), 27);
    EXPECT_FALSE(ListedNames(*form).contains(QStringLiteral("dim")));
    EXPECT_EQ(Scalar(dfCmpData, QStringLiteral("SELECT count(*) FROM tblChords WHERE Name = 'dim'")).toInt(), 0);
}

TEST_F(ChordWindows, ANameTypedInTheListIsStored)
{
    auto form = Open<TADOChordsForm>();
    ClickName(*form, QStringLiteral("sus2"));
    QTableView* list = form->List();
    // F2 opens the inline editor on the current name, and Ctrl+A selects the old text so that
    // typing replaces it.
    QTest::keyClick(list, Qt::Key_F2);
    QWidget* editor = list->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("Suspended 2"));
    QTest::keyClick(editor, Qt::Key_Return);
    // Lets the committed edit reach the database before the table is queried.
    QCoreApplication::processEvents();
    EXPECT_EQ(Scalar(dfCmpData, QStringLiteral("SELECT count(*) FROM tblChords WHERE Name = 'Suspended 2'")).toInt(),
              1);
    EXPECT_TRUE(ListedNames(*form).contains(QStringLiteral("Suspended 2")));
    // The renamed record stays current after the list is reread.
    EXPECT_EQ(form->CurrentName(), QStringLiteral("Suspended 2"));
}

TEST_F(ChordWindows, WithoutAControllerTheAuditionButtonIsDisabled)
{
    auto without = Open<TADOChordsForm>(false);
    EXPECT_FALSE(without->AuditionButton()->isEnabled());
    // Only this form has a controller, so Calls holds a single Stop, and it comes from this form.
    auto with = Open<TADOChordsForm>();
    EXPECT_TRUE(with->AuditionButton()->isEnabled());
    // Shown, the window stops the controller.
    EXPECT_EQ(Controller.Calls, QStringList{QStringLiteral("Stop")});
}

TEST_F(ChordWindows, PickChordGivesTheCurrentNameAndIntervals)
{
    Sink.Script = [this](QDialog* dialog) {
        auto* form = dynamic_cast<TADOChordsForm*>(dialog);
        ASSERT_NE(form, nullptr);
        dialog->show();
        ClickName(*form, QStringLiteral("maj"));
        QTest::mouseClick(form->OKButton(), Qt::LeftButton);
    };
    QString name;
    // The 99 placed in advance checks that the pick replaces the list rather than appending to it.
    TPitchList intervals{99};
    // The return value is the interval count: 3 for maj's {0, 4, 7}.
    EXPECT_EQ(Db().PickChord(&Factory, name, intervals), 3);
    EXPECT_EQ(name, QStringLiteral("maj"));
    EXPECT_EQ(intervals, (TPitchList{0, 4, 7}));
    // The pick showed exactly one dialog.
    ASSERT_EQ(Sink.Dialogs.size(), 1);
}

TEST_F(ChordWindows, PickScaleGivesTheRowAsItIsOnScreen)
{
    Sink.Script = [this](QDialog* dialog) {
        auto* form = dynamic_cast<TADOChordsForm*>(dialog);
        ASSERT_NE(form, nullptr);
        dialog->show();
        ClickName(*form, QStringLiteral("Major Pentatonic"));
        ClickCell(*form, 70, 1);  // not stored: the picker still gives it
        dialog->close();
    };
    QString name;
    TPitchList intervals;
    // Six intervals: the scale's five stored ones plus column 70, taken from the high mask.
    EXPECT_EQ(Db().PickScale(&Factory, name, intervals), 6);
    EXPECT_EQ(name, QStringLiteral("Major Pentatonic"));
    EXPECT_EQ(intervals, (TPitchList{0, 2, 4, 7, 9, 70}));
}

TEST_F(ChordWindows, PickersOnAnEmptyTableGiveNothing)
{
    ASSERT_TRUE(Exec(dfCmpData, QStringLiteral("DELETE FROM tblScales")));
    // The name and intervals are filled in beforehand to show that an empty table clears both and
    // returns 0.
    QString name = QStringLiteral("before");
    TPitchList intervals{1, 2};
    EXPECT_EQ(Db().PickScale(&Factory, name, intervals), 0);
    EXPECT_EQ(name, QString());
    EXPECT_TRUE(intervals.empty());
}

TEST_F(ChordWindows, EditChordsGivesTheCurrentIDAndEditScalesZero)
{
    Sink.Script = [this](QDialog* dialog) {
        auto* form = dynamic_cast<TRepositoryForm*>(dialog);
        ASSERT_NE(form, nullptr);
        dialog->show();
        // One script serves both editors, telling them apart by the window title.
        ClickName(*form, form->windowTitle() == QLatin1String("Chords") ? QStringLiteral("7") : QStringLiteral("Blues"));
        dialog->accept();
    };
    const int seven = Scalar(dfCmpData, QStringLiteral("SELECT ID FROM tblChords WHERE Name = '7'")).toInt();
    // EditChords returns the ID of the record current at accept, here 7. EditScales returns 0 even
    // though Blues was selected and accepted.
    EXPECT_EQ(Db().EditChords(&Factory), seven);
    EXPECT_EQ(Db().EditScales(&Factory), 0);
    EXPECT_EQ(Sink.Dialogs.size(), 2);
}

TEST_F(ChordWindows, AFailedPostIsShownAndTheWindowStaysOpen)
{
    auto form = Open<TADOChordsForm>();
    // The table is dropped under the open form, so posting the Insert fails.
    ASSERT_TRUE(Exec(dfCmpData, QStringLiteral("DROP TABLE tblChords")));
    ClickCell(*form, 1, 1);
    Navigate(*form, TRepositoryForm::nbInsert);
    ASSERT_EQ(Sink.Messages.size(), 1);
    // The failure message names the database file, and the window does not close.
    EXPECT_TRUE(Sink.Messages[0].contains(QStringLiteral("KVCmpData.mdb"))) << qPrintable(Sink.Messages[0]);
    EXPECT_TRUE(form->isVisible());
}

TEST_F(ChordWindows, AMissingDatabaseIsShownThroughTheSink)
{
    // A path below /dev/null cannot be a folder, so the database file cannot be opened.
    KV_SetDataFolder("/dev/null/no-folder");
    auto form = Open<TADOChordsForm>();
    // The window opens with no records and reports the failure once, naming the file.
    EXPECT_EQ(form->RecordCount(), 0);
    ASSERT_EQ(Sink.Messages.size(), 1);
    EXPECT_TRUE(Sink.Messages[0].contains(QStringLiteral("KVCmpData.mdb"))) << qPrintable(Sink.Messages[0]);
}

}  // namespace
