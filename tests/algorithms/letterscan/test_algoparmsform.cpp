// The letter scan's editor, opened through ShowEditor and driven with the
// mouse and keys: its pages and grid, the switch clicks and cell edits, the
// table and text commands, the rewriting, each edit the object's at once
// with the transfer it starts, and the light red of rows switched off.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "algoparms.h"
#include "ansitext.h"
#include "algoparmsform.h"
#include "attractorworld.h"
#include "fakecompenv.h"
#include "qtenvironment.h"
#include "scriptedsink.h"

using namespace kvletterscan;

namespace {

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_letterscanform", true));

// Fixture for the letter scan editor: a track with the variables Pitch and Volume, and the
// algorithm placed in the world before each test.
class LetterScanForm : public AttractorWorld {
protected:
    void SetUp() override
    {
        AttractorWorld::SetUp();
        // Messages and dialogs go to the scripted sink, so a test can read the messages shown and
        // answer dialogs through its Script.
        kvSetMessageSink(&Dialogs);
        // Two variables here become the two entries the editor's variable list shows.
        AddTrack({QStringLiteral("Pitch"), QStringLiteral("Volume")});
        Algo = std::make_unique<TAlgoParms>(&Factory, kt2mM, kLetterScanFlags);
        Place(*Algo);
    }
    void TearDown() override
    {
        // The algorithm is released before the world it was placed in, the reverse of the order in
        // SetUp.
        Algo.reset();
        AttractorWorld::TearDown();
    }

    // Opening again returns the same form, as later tests assert, so state left by one opening can
    // be seen at the next.
    TAlgoParmsForm* Open() { return OpenedForm<TAlgoParmsForm>(*Algo); }
    static QTableWidget* Grid(TAlgoParmsForm* form) { return form->Grid(); }
    // A press of the left button on a cell of the grid.
    static void Click(TAlgoParmsForm* form, int code, int column)
    {
        // The row is found from the character code, and the grid scrolls to the cell first, so the
        // centre of its visual rectangle lies inside the viewport when clicked.
        QTableWidget* grid = form->Grid();
        QTableWidgetItem* item = grid->item(RowOf(code), column);
        grid->scrollToItem(item);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(item).center());
    }
    // Types `text` into a cell's editor, opened with F2 after a click, and
    // presses Return.
    static void Type(TAlgoParmsForm* form, int code, int column, const QString& text)
    {
        QTableWidget* grid = form->Grid();
        QTableWidgetItem* item = grid->item(RowOf(code), column);
        grid->scrollToItem(item);
        const QPoint at = grid->visualItemRect(item).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        // F2 opens the cell's editor, which is then found as a QLineEdit under the viewport.
        QTest::keyClick(grid, Qt::Key_F2);
        auto* editor = grid->viewport()->findChild<QLineEdit*>();
        ASSERT_TRUE(editor) << code;
        // Selecting all makes the typed text replace the cell's content rather than add to it.
        editor->selectAll();
        for (const QChar c : text) {
            // ASCII characters go through QTest key clicks. Any other character is sent as a key
            // press whose text is that character and whose key is Key_unknown.
            if (c.unicode() < 128)
                QTest::keyClicks(editor, QString(c));
            else {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
                QApplication::sendEvent(editor, &press);
            }
        }
        QTest::keyClick(editor, Qt::Key_Return);
        // The delegate commits and closes the editor on the next turn of the
        // event loop.
        QApplication::processEvents();
        // Editors closed by the delegate are deleted now, so the next Type's findChild meets only
        // the newly opened editor.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static QString Cell(TAlgoParmsForm* form, int code, int column)
    {
        return form->Grid()->item(RowOf(code), column)->text();
    }
    static void SetText(TAlgoParmsForm* form, const QString& text)
    {
        // Page 1 is the "Mapping Text" tab. Text is typed key by key, with a line break sent as
        // Return, so the form sees the same edits a user makes.
        form->Pages()->setCurrentIndex(1);
        form->TextEditor()->clear();
        for (const QChar c : text) {
            if (c == QLatin1Char('\n'))
                QTest::keyClick(form->TextEditor(), Qt::Key_Return);
            else
                QTest::keyClicks(form->TextEditor(), QString(c));
        }
    }
    // Closes with "Ok" and waits for the transfer it starts.
    static void CloseAndTransfer(TAlgoParmsForm* form)
    {
        // Closing with Ok must have started a transfer. Waiting for it means the values checked
        // next are final.
        QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("OkBtn")), Qt::LeftButton);
        ASSERT_TRUE(form->Transfer());
        form->Transfer()->wait();
    }

    ScriptedSink Dialogs;
    std::unique_ptr<TAlgoParms> Algo;
};

// Separators read as "-", so a whole menu can be compared as one list of captions.
QStringList captions(const QList<QAction*>& actions)
{
    QStringList out;
    for (QAction* a : actions)
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

}  // namespace

TEST_F(LetterScanForm, TheFormShowsItsPagesGridMenusAndVariables)
{
    TAlgoParmsForm* form = Open();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Korvane Ascii Letter Scan"));
    EXPECT_GE(form->width(), 439);
    EXPECT_GE(form->height(), 440);
    EXPECT_EQ(form->Pages()->tabText(0), QStringLiteral("Setup"));
    EXPECT_EQ(form->Pages()->tabText(1), QStringLiteral("Mapping Text"));
    QTableWidget* grid = Grid(form);
    // Ninety-five rows, one for each code from space to '~', both of which the test reads.
    EXPECT_EQ(grid->rowCount() + 1, 96);
    EXPECT_EQ(grid->columnCount(), 4);
    EXPECT_EQ(grid->toolTip(), QStringLiteral("Ascii Char to MIDI Note Mappings"));
    QStringList titles;
    for (int c = 0; c < 4; ++c)
        titles << grid->horizontalHeaderItem(c)->text();
    EXPECT_EQ(titles, (QStringList{"Chr", " ", "Value", "Rewrite String"}));
    // The character column is right-aligned to four places, and the space row shows four blanks.
    EXPECT_EQ(Cell(form, 'A', 0), QStringLiteral("   A"));
    EXPECT_EQ(Cell(form, ' ', 0), QStringLiteral("    "));
    EXPECT_EQ(Cell(form, '~', 1), QStringLiteral("on"));

    auto* menus = form->findChild<QMenuBar*>();
    ASSERT_TRUE(menus);
    EXPECT_EQ(captions(menus->actions()), (QStringList{"Text File", "Options", "Help", "About"}));
    EXPECT_EQ(captions(menus->actions()[0]->menu()->actions()),
              (QStringList{"New", "Load Text...", "Save Text...", "-", "New Random Text", "Append Random Text",
                           "New Random Rewrite Strings", "-", "Rewrite Text"}));
    EXPECT_EQ(captions(menus->actions()[0]->menu()->actions()[6]->menu()->actions()),
              (QStringList{"Pattern 'ABA'", "Pattern 'ABBA'", "Pattern 'AABB'"}));
    EXPECT_EQ(captions(menus->actions()[1]->menu()->actions()),
              (QStringList{"New Map", "Clear Rewrite Strings", "-", "All Mappings OFF", "All Mappings ON",
                           "Reverse Mapping Status", "-", "New Random Mapping Values",
                           "Ascending Ascii-based Mapping Values", "Descending Ascii-based Mapping Values",
                           "Ascending Mapping Values", "Descending Mapping Values"}));
    form->Item(QStringLiteral("About"))->trigger();
    EXPECT_EQ(Dialogs.Messages.value(0), QStringLiteral("LetterScan v2.0"));

    // The variables, ticked as selected; a click selects.
    QListWidget* list = form->VariableList();
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Pitch"));
    EXPECT_EQ(qobject_cast<QGroupBox*>(list->parentWidget())->title(), QStringLiteral("Composition Variables"));
    const QRect row = list->visualItemRect(list->item(1));
    // A click in row 1 selects the second variable only.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 10, row.center().y()));
    EXPECT_TRUE(Algo->GetControlVariableSelected(1));
    EXPECT_FALSE(Algo->GetControlVariableSelected(0));
}

TEST_F(LetterScanForm, EachCloseTurnsTheTextIntoValuesOfTheRowsSwitchedOn)
{
    TAlgoParmsForm* form = Open();
    ASSERT_TRUE(form);
    Type(form, 'A', TAlgoParmsForm::ValueColumn, QStringLiteral("0.25"));
    Type(form, 'B', TAlgoParmsForm::ValueColumn, QStringLiteral("0.75"));
    SetText(form, QStringLiteral("AB"));
    CloseAndTransfer(form);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(Algo->GetText(), QStringLiteral("AB"));
    // Values follow the text letter by letter: A gives 0.25 and B gives 0.75.
    EXPECT_EQ(Algo->GetValues(), (std::vector<float>{0.25f, 0.75f}));

    ASSERT_EQ(Open(), form);  // the same form again
    EXPECT_EQ(form->TextEditor()->toPlainText(), QStringLiteral("AB"));
    Click(form, 'B', TAlgoParmsForm::SwitchColumn);
    EXPECT_EQ(Cell(form, 'B', TAlgoParmsForm::SwitchColumn), QStringLiteral("off"));
    EXPECT_FALSE(Algo->Rows()[size_t(RowOf('B'))].On);
    CloseAndTransfer(form);
    // With B switched off, "AB" gives only A's value. A letter whose row is off contributes
    // nothing.
    EXPECT_EQ(Algo->GetValues(), (std::vector<float>{0.25f}));

    // A line break gives nothing.
    Open();
    // This click switches B back on, so the line break between A and B is the only character
    // giving no value.
    Click(form, 'B', TAlgoParmsForm::SwitchColumn);
    SetText(form, QStringLiteral("A\nB"));
    CloseAndTransfer(form);
    EXPECT_EQ(Algo->GetValues(), (std::vector<float>{0.25f, 0.75f}));
}

TEST_F(LetterScanForm, AValueCellKeepsANumberFromZeroToOne)
{
    TAlgoParmsForm* form = Open();
    ASSERT_TRUE(form);
    struct Case {
        const char* name;
        const char* typed;
        const char* kept;
    };
    // Above 1 is kept as 0.999. Below 0, an empty entry or letters alone give "0.". Trailing
    // letters after digits are dropped, so "0.3e" keeps 0.3. The row stores the same text the cell
    // shows.
    const Case cases[] = {
        {"in range", "0.5", "0.5"},    {"above 1", "1.5", "0.999"}, {"below 0", "-2", "0."},
        {"empty", "", "0."},           {"letters are refused", "x", "0."}, {"letters among digits", "0.3e", "0.3"},
    };
    for (const Case& c : cases) {
        Type(form, 'C', TAlgoParmsForm::ValueColumn, QLatin1String(c.typed));
        EXPECT_EQ(Cell(form, 'C', TAlgoParmsForm::ValueColumn), QLatin1String(c.kept)) << c.name;
        EXPECT_EQ(Algo->Rows()[size_t(RowOf('C'))].Value, QLatin1String(c.kept)) << c.name;
    }
    // The non-ASCII character typed into the rewrite cell is dropped, and the other letters are
    // kept in order.
    Type(form, 'C', TAlgoParmsForm::RewriteColumn, QStringLiteral("ab\u00e9c"));
    EXPECT_EQ(Algo->Rows()[size_t(RowOf('C'))].Rewrite, QStringLiteral("abc"));
    // A click in the character column edits nothing.
    Click(form, 'C', TAlgoParmsForm::ChrColumn);
    EXPECT_EQ(Cell(form, 'C', TAlgoParmsForm::SwitchColumn), QStringLiteral("on"));
}

TEST_F(LetterScanForm, RewritingIsOneGenerationOfTheRewriteStrings)
{
    TAlgoParmsForm* form = Open();
    ASSERT_TRUE(form);
    Type(form, 'a', TAlgoParmsForm::RewriteColumn, QStringLiteral("ab"));
    Type(form, 'b', TAlgoParmsForm::RewriteColumn, QStringLiteral("a"));
    SetText(form, QStringLiteral("a"));
    QStringList generations;
    for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(form->RewriteButton(), Qt::LeftButton);
        generations << form->TextEditor()->toPlainText();
    }
    // With a → "ab" and b → "a", every letter is replaced once per press: "a" becomes "ab", then
    // "aba", then "abaab".
    EXPECT_EQ(generations, (QStringList{"ab", "aba", "abaab"}));
    EXPECT_TRUE(form->RewriteItem()->isEnabled());
    // After rewriting, the command is enabled again and no override cursor is left set.
    EXPECT_FALSE(QApplication::overrideCursor());

    SetText(form, QStringLiteral("a\nb"));
    form->RewriteItem()->trigger();
    // From "a\nb" the rewrite gives "ab" + "a"; the line break adds nothing to the result.
    EXPECT_EQ(form->TextEditor()->toPlainText(), QStringLiteral("aba"));
}

TEST_F(LetterScanForm, TheTableCommandsWriteValuesOfTwoDigits)
{
    TAlgoParmsForm* form = Open();
    ASSERT_TRUE(form);
    form->Item(QStringLiteral("Ascending Ascii-based Mapping Values"))->trigger();
    // Values show two decimals, and a whole number shows with a leading space, as " 0" and " 1".
    EXPECT_EQ(Cell(form, ' ', 2), QStringLiteral(" 0"));
    EXPECT_EQ(Cell(form, '!', 2), QStringLiteral("0.01"));
    EXPECT_EQ(Cell(form, '~', 2), QStringLiteral("0.97"));
    form->Item(QStringLiteral("Descending Ascii-based Mapping Values"))->trigger();
    EXPECT_EQ(Cell(form, ' ', 2), QStringLiteral(" 1"));

    // All rows off, then D, E and F switched back on. The next commands spread values over only
    // these three rows, in steps of a third.
    form->Item(QStringLiteral("All Mappings OFF"))->trigger();
    for (int code : {'D', 'E', 'F'})
        Click(form, code, TAlgoParmsForm::SwitchColumn);
    const QString before = Cell(form, 'G', 2);
    form->Item(QStringLiteral("Descending Mapping Values"))->trigger();
    EXPECT_EQ((QStringList{Cell(form, 'D', 2), Cell(form, 'E', 2), Cell(form, 'F', 2)}),
              (QStringList{" 1", "0.67", "0.33"}));
    // G is switched off, so it keeps its earlier value.
    EXPECT_EQ(Cell(form, 'G', 2), before);
    form->Item(QStringLiteral("Ascending Mapping Values"))->trigger();
    EXPECT_EQ((QStringList{Cell(form, 'D', 2), Cell(form, 'E', 2), Cell(form, 'F', 2)}),
              (QStringList{" 0", "0.33", "0.67"}));

    // Reversing flips each row: D was on and goes off, while G was off and comes on.
    form->Item(QStringLiteral("Reverse Mapping Status"))->trigger();
    EXPECT_EQ(Cell(form, 'D', 1), QStringLiteral("off"));
    EXPECT_EQ(Cell(form, 'G', 1), QStringLiteral("on"));
    form->Item(QStringLiteral("All Mappings ON"))->trigger();
    EXPECT_EQ(Cell(form, 'D', 1), QStringLiteral("on"));

    // Every row gets a four-character rewrite mirrored as ABBA, with each character's code between
    // 31 and 128. The grid shows the same text the row holds.
    form->Item(QStringLiteral("Pattern 'ABBA'"))->trigger();
    for (const TMappingRow& r : Algo->Rows()) {
        ASSERT_EQ(r.Rewrite.size(), 4);
        EXPECT_EQ(r.Rewrite[0], r.Rewrite[3]);
        EXPECT_EQ(r.Rewrite[1], r.Rewrite[2]);
        for (QChar c : r.Rewrite) {
            EXPECT_GE(c.unicode(), 31);
            EXPECT_LE(c.unicode(), 128);
        }
    }
    EXPECT_EQ(Cell(form, 'A', 3), Algo->Rows()[size_t(RowOf('A'))].Rewrite);
    form->Item(QStringLiteral("Clear Rewrite Strings"))->trigger();
    EXPECT_TRUE(Cell(form, 'A', 3).isEmpty());

    form->Item(QStringLiteral("New Random Text"))->trigger();
    // Random text is 20 characters long. Appending adds 20 more, and New empties the box.
    EXPECT_EQ(form->TextEditor()->toPlainText().size(), 20);
    form->Item(QStringLiteral("Append Random Text"))->trigger();
    EXPECT_EQ(form->TextEditor()->toPlainText().size(), 40);
    form->Item(QStringLiteral("New"))->trigger();
    EXPECT_TRUE(form->TextEditor()->toPlainText().isEmpty());
}

TEST_F(LetterScanForm, RowsSwitchedOffArePaintedLightRedButTheirCharacter)
{
    TAlgoParmsForm* form = Open();
    ASSERT_TRUE(form);
    // The form is enlarged so the sampled cells are on screen. Each colour is read a few pixels in
    // from a cell's top-right corner, away from its text.
    form->resize(800, 600);
    Click(form, 'A', TAlgoParmsForm::SwitchColumn);
    QTableWidget* grid = Grid(form);
    const QImage shot = grid->viewport()->grab().toImage();
    auto colourAt = [&](int code, int column) {
        const QRect cell = grid->visualItemRect(grid->item(RowOf(code), column));
        return QColor(shot.pixel(cell.right() - 3, cell.top() + 3));
    };
    EXPECT_EQ(colourAt('A', TAlgoParmsForm::ValueColumn), QColor(0xFF, 0x80, 0x80));
    EXPECT_EQ(colourAt('A', TAlgoParmsForm::RewriteColumn), QColor(0xFF, 0x80, 0x80));
    EXPECT_NE(colourAt('A', TAlgoParmsForm::ChrColumn), QColor(0xFF, 0x80, 0x80));
    EXPECT_NE(colourAt('B', TAlgoParmsForm::ValueColumn), QColor(0xFF, 0x80, 0x80));
}

// A close with the text and table as shown starts no transfer: the values
// stay as stored, even ones the table's rounded texts would not give.
TEST_F(LetterScanForm, AnUnchangedCloseLeavesTextAndValuesAsStored)
{
    // 0.2501 is a value the table's text "0.25" would not give. A close that transferred again
    // would overwrite it, so the unchanged close is checked against both the text and the values.
    TAlgoParmsForm* form = Open();
    ASSERT_TRUE(form);
    Type(form, 'A', TAlgoParmsForm::ValueColumn, QStringLiteral("0.25"));
    SetText(form, QStringLiteral("AA"));
    CloseAndTransfer(form);
    ASSERT_EQ(Algo->GetValues(), (std::vector<float>{0.25f, 0.25f}));
    Algo->SetText(QStringLiteral("A\r\nA"));
    Algo->SetValues({0.2501f, 0.2501f});

    // The transfer pointer before reopening. An unchanged pointer after the close means no
    // transfer was started.
    TTransferThread* last = form->Transfer();
    ASSERT_EQ(Open(), form);
    form->close();
    EXPECT_EQ(form->Transfer(), last) << "no new transfer";
    EXPECT_EQ(Algo->GetText(), QStringLiteral("A\r\nA"));
    EXPECT_EQ(Algo->GetValues(), (std::vector<float>{0.2501f, 0.2501f}));
}

// The form is modeless: each edit of the text or the table is the object's
// while the form is open, and its transfer makes the values; the text taken
// back to what was shown gives the stored text and values back exactly.
TEST_F(LetterScanForm, EachEditIsTheObjectsWhileTheFormIsOpen)
{
    // The typed text reaches the object before any close, and the edit itself starts a transfer.
    TAlgoParmsForm* form = Open();
    ASSERT_TRUE(form);
    Type(form, 'A', TAlgoParmsForm::ValueColumn, QStringLiteral("0.25"));
    Type(form, 'B', TAlgoParmsForm::ValueColumn, QStringLiteral("0.75"));
    SetText(form, QStringLiteral("AB"));
    EXPECT_EQ(Algo->GetText(), QStringLiteral("AB"));
    ASSERT_TRUE(form->Transfer());
    form->Transfer()->wait();
    EXPECT_EQ(Algo->GetValues(), (std::vector<float>{0.25f, 0.75f}));
    // Switching B off starts another transfer, which leaves only A's value while the form stays
    // open.
    Click(form, 'B', TAlgoParmsForm::SwitchColumn);
    form->Transfer()->wait();
    EXPECT_EQ(Algo->GetValues(), (std::vector<float>{0.25f})) << "a row switched off";
    EXPECT_TRUE(form->isVisible());
    form->close();

    // Text and values are set behind the closed form. Reopening shows them, and the box holds the
    // stored text with its line break as "\n".
    Algo->SetText(QStringLiteral("A\r\nA"));
    Algo->SetValues({0.2501f, 0.2501f});
    ASSERT_EQ(Open(), form);
    form->Pages()->setCurrentIndex(1);
    form->TextEditor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(form->TextEditor(), QStringLiteral("A"));
    // After an edit the object takes the box's text, so the line break is now stored as "\n".
    EXPECT_EQ(Algo->GetText(), QStringLiteral("A\nAA"));
    form->Transfer()->wait();
    EXPECT_EQ(Algo->GetValues(), (std::vector<float>{0.25f, 0.25f, 0.25f}));
    QTest::keyClick(form->TextEditor(), Qt::Key_Backspace);
    // Backspace takes the box back to the text it showed on opening. The object then gets its
    // stored text and values back exactly, not values recomputed from the table.
    EXPECT_EQ(Algo->GetText(), QStringLiteral("A\r\nA"));
    EXPECT_EQ(Algo->GetValues(), (std::vector<float>{0.2501f, 0.2501f}));
    form->close();
    EXPECT_EQ(Algo->GetText(), QStringLiteral("A\r\nA"));
    EXPECT_EQ(Algo->GetValues(), (std::vector<float>{0.2501f, 0.2501f}));
}

// A key in a long text changes the object's text where the box changed, so
// every kind of edit must leave the object with the box's text as stored.
TEST_F(LetterScanForm, TheObjectsTextFollowsEveryKindOfEdit)
{
    // After each step the object's text must equal the box's text in stored form, whatever kind of
    // edit made it.
    TAlgoParmsForm* form = Open();
    ASSERT_TRUE(form);
    QPlainTextEdit* box = form->TextEditor();
    form->Pages()->setCurrentIndex(1);
    box->setPlainText(QStringLiteral("Alpha\nBeta\nGamma"));
    box->setFocus();
    const auto typed = [box](const QString& text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QApplication::sendEvent(box, &press);
    };
    const struct Step {
        const char* name;
        std::function<void()> edit;
    } steps[] = {
        {"typed at the end", [&] { box->moveCursor(QTextCursor::End); QTest::keyClicks(box, "xyz"); }},
        {"a new line", [&] { QTest::keyClick(box, Qt::Key_Return); QTest::keyClicks(box, "Delta"); }},
        {"lines joined", [&] { box->moveCursor(QTextCursor::Start); box->moveCursor(QTextCursor::Down);
                                QTest::keyClick(box, Qt::Key_Backspace); }},
        {"a selection typed over", [&] { QTest::keyClick(box, Qt::Key_End, Qt::ShiftModifier); QTest::keyClicks(box, "Q"); }},
        {"undone", [&] { QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier); }},
        {"redone", [&] { QTest::keyClick(box, Qt::Key_Y, Qt::ControlModifier); }},
        {"a character the file cannot hold", [&] { typed(QStringLiteral(u"\u03B1")); }},
        {"a no-break space", [&] { typed(QStringLiteral(u"\u00A0")); }},
        {"taken out again", [&] { QTest::keyClick(box, Qt::Key_Backspace); QTest::keyClick(box, Qt::Key_Backspace); }},
        {"a paste of lines", [&] { box->selectAll(); box->copy(); box->moveCursor(QTextCursor::End);
                                    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier); }},
        {"a delete at the start", [&] { box->moveCursor(QTextCursor::Start); QTest::keyClick(box, Qt::Key_Delete); }},
        {"everything selected and deleted", [&] { QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
                                                   QTest::keyClick(box, Qt::Key_Delete); }},
        {"typed into the empty box", [&] { QTest::keyClicks(box, "AB"); }},
        // The box's text is the one the next edit gives the object, as it
        // always was: the form does not show a text set behind it.
        {"a key after a text of the same length was set behind the form", [&] {
             // The object's text is replaced by one of the same length made of Qs. The following
             // key must give the object the box's text, not the Qs.
             Algo->SetText(QString(Algo->GetText().size(), QLatin1Char('Q')));
             QTest::keyClicks(box, "k");
         }},
        {"and the next", [&] { QTest::keyClicks(box, "m"); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.edit();
        ASSERT_EQ(Algo->GetText(), kvAsStored(box->toPlainText()));
    }
    ASSERT_TRUE(form->Transfer());
    form->Transfer()->wait();
    // After the last transfer, the values are exactly what the final text gives for the current
    // rows.
    EXPECT_EQ(Algo->GetValues(), TextToValues(Algo->GetText(), Algo->Rows()));
}

TEST_F(LetterScanForm, ASecondCloseStopsAndWaitsForTheFirstTransfer)
{
    TAlgoParmsForm* form = Open();
    ASSERT_TRUE(form);
    Type(form, 'A', TAlgoParmsForm::ValueColumn, QStringLiteral("0.25"));
    // A long text, in lines the editor lays out quickly.
    form->TextEditor()->setPlainText((QString(79, QLatin1Char('A')) + QLatin1Char('\n')).repeated(50000));
    form->close();
    // A QPointer becomes null once the thread object is deleted, which shows the first transfer is
    // gone.
    QPointer<TTransferThread> first = form->Transfer();
    ASSERT_TRUE(first);
    Open();
    form->TextEditor()->setPlainText(QStringLiteral("AA"));
    form->close();
    // The first was stopped and waited for before it went.
    EXPECT_TRUE(first.isNull());
    form->Transfer()->wait();
    // Only the second text, "AA", made the values, so A's 0.25 appears twice.
    EXPECT_EQ(Algo->GetValues(), (std::vector<float>{0.25f, 0.25f}));
}

TEST_F(LetterScanForm, TextFilesAreLoadedAndSavedThroughTheDialogs)
{
    TAlgoParmsForm* form = Open();
    ASSERT_TRUE(form);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("words.txt"));
    QString chosen = path;
    QStringList filters;
    // Each file dialog is answered by selecting the chosen path and accepting, while its name
    // filters are recorded for the check.
    Dialogs.Script = [&](QDialog* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        filters = files->nameFilters();
        files->selectFile(chosen);
        files->setResult(QDialog::Accepted);
    };
    SetText(form, QStringLiteral("Hello"));
    form->Item(QStringLiteral("Save Text..."))->trigger();
    // One filter, for .txt files.
    EXPECT_EQ(filters, QStringList{"Text files (*.txt)"});
    form->Item(QStringLiteral("New"))->trigger();
    form->Item(QStringLiteral("Load Text..."))->trigger();
    EXPECT_EQ(form->TextEditor()->toPlainText(), QStringLiteral("Hello"));

    chosen = folder.filePath(QStringLiteral("missing.txt"));
    // Loading a missing file leaves the box's text unchanged and shows one message.
    form->Item(QStringLiteral("Load Text..."))->trigger();
    EXPECT_EQ(form->TextEditor()->toPlainText(), QStringLiteral("Hello"));
    // That message is the only one shown during this test.
    EXPECT_EQ(Dialogs.Messages.size(), 1);
}

// "AAAAzzzz" typed into the form and closed: a track that asks at every
// step plays four low notes, then four high ones (the walk takes one value
// a step). Tracks asking in turn in one step take the next values in turn,
// and each step's own value is passed over, so with three tracks each reads
// every fourth letter: the letters alternate on every note of one track.
TEST_F(LetterScanForm, AAAAzzzzGivesFourLowThenFourHighNotes)
{
    TAlgoParmsForm* form = Open();
    ASSERT_TRUE(form);
    Type(form, 'A', TAlgoParmsForm::ValueColumn, QStringLiteral("0.1"));
    Type(form, 'z', TAlgoParmsForm::ValueColumn, QStringLiteral("0.9"));
    SetText(form, QStringLiteral("AAAAzzzz"));
    CloseAndTransfer(form);
    ASSERT_EQ(Algo->GetValues().size(), 8u);

    FakeCompEnvironment env;
    // Three tracks with one Pitch variable each. Only the first track's pitches are kept; the
    // others are asked so that their reads take values between the first track's.
    TestTrack tracks[3] = {{Engine, {QStringLiteral("Pitch")}},
                           {Engine, {QStringLiteral("Pitch")}},
                           {Engine, {QStringLiteral("Pitch")}}};
    // Each ask maps the Pitch variable over 40 to 80 in steps of 1, so a value v gives about 40 +
    // 40 × v.
    auto ask = [&](const TestTrack& track) {
        TVariableProperties v;
        v.Owner = const_cast<TestTrack*>(&track);
        v.Low = 40;
        v.High = 80;
        v.Step = 1;
        return Algo->Map(env, v);
    };
    const int low = 44, high = 75;  // 40 + 40 x 0.1, 40 + 40 x 0.9 (0.9 as a float is a little less)
    struct Case {
        const char* name;
        int asking;
        std::vector<int> first;  // what the first track plays
    } cases[] = {
        {"one track", 1, {low, low, low, low, high, high, high, high}},
        {"three tracks in turn", 3, {low, high, low, high, low, high, low, high}},
    };
    for (const Case& c : cases) {
        // PreCompose runs again for each case, which is why both expected lists start from the
        // text's first letter.
        Algo->PreCompose(env, 0, 7680);
        std::vector<int> first;
        for (int step = 0; step < 8; ++step) {
            // Eight steps 120 apart, one for each letter of the text. The tracks are asked in
            // order inside each step.
            Algo->Compose(env, step * 120);
            for (int t = 0; t < c.asking; ++t) {
                const int pitch = ask(tracks[t]);
                if (t == 0)
                    first.push_back(pitch);
            }
        }
        EXPECT_EQ(first, c.first) << c.name;
    }
}
