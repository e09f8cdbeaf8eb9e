// Texts typed by the user keep their characters through Save and reopen:
// the project stores them as Windows-1252, so typographic quotes, dashes and
// the euro sign come back as typed; a character that the file cannot store
// is pointed out by a note beside the box as it is typed.
#include "programfixture.h"

#include <QLabel>
#include <QPlainTextEdit>

#include "blockbytes.h"
#include "palette.h"
#include "typedtext.h"
#include "typeid.h"

namespace {

class Texts : public LostWork {
protected:
    // The kind's palette button clicked with the composition's row selected.
    void Insert(int id)
    {
        ClickRow(Tree()->topLevelItem(0));
        auto* palette = Form->findChild<TAlgorithmPalette*>();
        QToolButton* button = palette ? palette->ButtonOf(id) : nullptr;
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    void Mouse(TAbstrMusicForm* view, QTreeWidgetItem* row, QEvent::Type type, int time,
               Qt::MouseButton button = Qt::LeftButton)
    {
        MouseOnRow(row, type, TimeLineX(time, view), button, Qt::NoModifier, view, false);
        QCoreApplication::processEvents();
    }
    // The note beside the box, when one shows.
    static QString NoteBeside(QWidget* box)
    {
        for (QLabel* note : box->window()->findChildren<QLabel*>(QStringLiteral("kvUnstorableNote")))
            if (note->isVisible())
                return note->text();
        return {};
    }
};

// The comment's block as the comments write it (version 400, one comment
// at 0 for 960 ticks, its name, its text, white): the text's quotes, dash
// and euro sign are the Windows-1252 bytes 0x93, 0x94, 0x96 and 0x80.
QByteArray commentBlock()
{
    KVByteWriter w;
    w.WriteI32(400);
    w.WriteI32(1);
    w.WriteI32(0);
    w.WriteI32(960);
    w.WriteI32(8);
    w.WriteBytes(QByteArray("Comment\0", 8));
    w.WriteI32(14);
    w.WriteBytes(QByteArray("\x93" "dolce" "\x94" " " "\x96" " 5 " "\x80" "\0", 14));
    w.WriteI32(0xFFFFFF);
    return w.Data();
}

TEST_F(Texts, ACommentKeepsItsCharactersThroughSaveAndReopen)
{
    const QString typed = QStringLiteral(u"\u201Cdolce\u201D \u2013 5 \u20AC");
    Insert(kvTypeId("cMts"));
    QTreeWidgetItem* row = Tree()->currentItem();
    ASSERT_NE(row, nullptr);

    // Drawing the comment opens its form: a character beyond the file's
    // code page typed into the name shows the note, and taking it back
    // hides it; then the text is typed and "Ok" clicked.
    QStringList notes;
    Sink.OnModal = [&](QDialog* dialog) {
        dialog->show();
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("Name"));
        auto* memo = dialog->findChild<QPlainTextEdit*>(QStringLiteral("Memo"));
        auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("CloseBtn"));
        if (!name || !memo || !ok)
            return int(QDialog::Rejected);
        QTest::mouseClick(name, Qt::LeftButton);
        QTest::keyClick(name, Qt::Key_End);
        kvTypeText(name, QStringLiteral(u"\u2192"));
        notes << NoteBeside(name);
        QTest::keyClick(name, Qt::Key_Backspace);
        notes << NoteBeside(name);
        QTest::mouseClick(memo->viewport(), Qt::LeftButton);
        kvTypeText(memo, typed);
        notes << NoteBeside(memo);
        QTest::mouseClick(ok, Qt::LeftButton);
        return dialog->result();
    };
    Mouse(View, row, QEvent::MouseButtonPress, 0);
    Mouse(View, row, QEvent::MouseMove, 960);
    Mouse(View, row, QEvent::MouseButtonRelease, 960);
    EXPECT_EQ(notes, (QStringList{QStringLiteral(u"\u2192 cannot be stored in the file: saved as \"?\""), QString(),
                                  QString()}));

    const QString path = Dir.filePath(QStringLiteral("comments.kvp"));
    Sink.OnModal = TypeName(path);
    Action("FileSaveAsItem")->trigger();
    ASSERT_TRUE(QFileInfo::exists(path)) << Sink.Messages.join(" | ").toStdString();
    EXPECT_TRUE(ReadFile(path).contains(commentBlock())) << "the block in the file";

    QTest::mouseClick(ToolButton("LoadButton"), Qt::LeftButton);
    QCoreApplication::processEvents();
    TAbstrMusicForm* opened = OpenedView();
    ASSERT_NE(opened, nullptr) << Sink.Messages.join(" | ").toStdString();
    TParametersVector all;
    opened->GetRootObject()->CollectParameters(all, 0);
    TAbstrParameters* comments = nullptr;
    for (TAbstrParameters* p : all)
        if (p->GetParmTypeID() == kvTypeId("cMts"))
            comments = p;
    ASSERT_NE(comments, nullptr);
    EXPECT_EQ(kvblock::blockOf(*comments).toHex(' '), commentBlock().toHex(' '));

    // The reopened comment's form shows the text as it was typed.
    QString shown;
    Sink.OnModal = [&](QDialog* dialog) {
        if (auto* memo = dialog->findChild<QPlainTextEdit*>(QStringLiteral("Memo")))
            shown = memo->toPlainText();
        return int(QDialog::Rejected);
    };
    QTreeWidget* tree = opened->findChild<QTreeWidget*>();
    QTreeWidgetItem* reopenedRow = nullptr;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0) == row->text(0))
            reopenedRow = *it;
    ASSERT_NE(reopenedRow, nullptr);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(reopenedRow).center());
    Mouse(opened, reopenedRow, QEvent::MouseButtonPress, 480, Qt::RightButton);
    Mouse(opened, reopenedRow, QEvent::MouseButtonRelease, 480, Qt::RightButton);
    EXPECT_EQ(shown, typed);
}

// A row renamed in the tree: its box says so while the name holds a
// character the file cannot store.
TEST_F(Texts, ARowNameBeyondTheFilesCodePageShowsTheNote)
{
    ClickRow("Track 1");
    QAction* rename = ViewCommand("Rename");
    ASSERT_NE(rename, nullptr);
    rename->trigger();
    QCoreApplication::processEvents();
    auto* box = Tree()->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(box, nullptr);
    QTest::keyClick(box, Qt::Key_End);
    kvTypeText(box, QStringLiteral(u" \u266B"));
    EXPECT_EQ(NoteBeside(box), QStringLiteral(u"\u266B cannot be stored in the file: saved as \"?\""));
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(NoteBeside(box), QString());
    kvTypeText(box, QStringLiteral(u"\u2013 \u00E9"));  // both held by the code page
    EXPECT_EQ(NoteBeside(box), QString());
    QTest::keyClick(box, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(RowNamed(QStringLiteral(u"Track 1 \u2013 \u00E9")) != nullptr, true);
}

}  // namespace
