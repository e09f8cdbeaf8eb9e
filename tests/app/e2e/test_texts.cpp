// Texts typed by the user keep their characters through Save and reopen:
// the project stores them as Windows-1252, so typographic quotes, dashes and
// the euro sign come back as typed; a character that the file cannot store
// is pointed out by a note beside the box as it is typed, a note that covers
// no other control, and a closed comment shows it as the file stores it.
#include "programfixture.h"

#include <QLabel>
#include <QPlainTextEdit>

#include "blockbytes.h"
#include "drawingview.h"
#include "palette.h"
#include "typedtext.h"
#include "typeid.h"

namespace {

class Texts : public LostWork {
protected:
    // The file opened by the Open button, its dialog answered with path; the
    // view it opened, or null.
    TAbstrMusicForm* OpenByButton(const QString& path)
    {
        Sink.OnModal = TypeName(path);
        QTest::mouseClick(ToolButton("LoadButton"), Qt::LeftButton);
        QCoreApplication::processEvents();
        Sink.OnModal = nullptr;
        return OpenedView();
    }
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
    static std::vector<QLabel*> ShownNotes(QWidget* window)
    {
        std::vector<QLabel*> shown;
        for (QLabel* note : window->findChildren<QLabel*>(QStringLiteral("kvUnstorableNote")))
            if (note->isVisible())
                shown.push_back(note);
        return shown;
    }
    // The shown controls of the window that the note covers a part of: each
    // control without shown children, named by its name or its class.
    static QStringList Covered(QLabel* note)
    {
        QWidget* window = note->window();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        const QRect at(note->mapTo(window, QPoint(0, 0)), note->size());
        QStringList covered;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (w == note || !w->isVisible() || w->isWindow())
                continue;
            bool leaf = true;
            for (QObject* child : w->children())
                if (auto* c = qobject_cast<QWidget*>(child); c && c->isVisible() && !c->isWindow() && c != note)
                    leaf = false;
            if (leaf && QRect(w->mapTo(window, QPoint(0, 0)), w->size()).intersects(at))
                covered << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                      : w->objectName());
        }
        return covered;
    }
    // Draws a comment on the comment row from 0 to 960; its form is answered
    // by `fill`.
    void DrawComment(QTreeWidgetItem* row, std::function<void(QDialog*)> fill)
    {
        Sink.OnModal = [fill](QDialog* dialog) {
            dialog->show();
            fill(dialog);
            if (auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("CloseBtn")))
                QTest::mouseClick(ok, Qt::LeftButton);
            return dialog->result();
        };
        Mouse(View, row, QEvent::MouseButtonPress, 0);
        Mouse(View, row, QEvent::MouseMove, 960);
        Mouse(View, row, QEvent::MouseButtonRelease, 960);
        Sink.OnModal = nullptr;
    }
    TAbstrParameters* CommentsOf(TAbstrMusicObject* root)
    {
        TParametersVector all;
        root->CollectParameters(all, 0);
        for (TAbstrParameters* p : all)
            if (p->GetParmTypeID() == kvTypeId("cMts"))
                return p;
        return nullptr;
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

    // A copy is opened: the saved project itself is open, and opening it
    // again only brings its window forward.
    const QString copy = Dir.filePath(QStringLiteral("comments copy.kvp"));
    ASSERT_TRUE(QFile::copy(path, copy));
    TAbstrMusicForm* opened = OpenByButton(copy);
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

// The notes stand clear of every control: under the name, between it and
// the text, and under the text, above the "Ok" button; the form's controls
// make room for them. A renamed row's note covers no row of the tree.
TEST_F(Texts, TheNotesCoverNoOtherControl)
{
    Insert(kvTypeId("cMts"));
    QTreeWidgetItem* row = Tree()->currentItem();
    ASSERT_NE(row, nullptr);
    QStringList covered;
    int shown = 0;
    DrawComment(row, [&](QDialog* dialog) {
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("Name"));
        auto* memo = dialog->findChild<QPlainTextEdit*>(QStringLiteral("Memo"));
        ASSERT_TRUE(name && memo);
        QTest::mouseClick(name, Qt::LeftButton);
        QTest::keyClick(name, Qt::Key_End);
        kvTypeText(name, QStringLiteral(u"\u2192"));
        QTest::mouseClick(memo->viewport(), Qt::LeftButton);
        kvTypeText(memo, QStringLiteral(u"First line \u266B\nsecond line"));
        const std::vector<QLabel*> notes = ShownNotes(dialog);
        shown = int(notes.size());
        for (QLabel* note : notes)
            covered << Covered(note);
        for (QLabel* note : notes)
            for (QLabel* other : notes)
                if (note != other && note->geometry().intersects(other->geometry()))
                    covered << QStringLiteral("the other note");
        if (notes.size() == 2) {
            EXPECT_LT(notes[0]->geometry().top(), notes[1]->geometry().top());
        }
        dialog->grab().save(Dir.filePath(QStringLiteral("kv-comment-notes.png")));
    });
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(covered, QStringList());

    ClickRow("Track 1");
    ViewCommand("Rename")->trigger();
    QCoreApplication::processEvents();
    auto* box = Tree()->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(box, nullptr);
    QTest::keyClick(box, Qt::Key_End);
    kvTypeText(box, QStringLiteral(u" \u266B"));
    const std::vector<QLabel*> notes = ShownNotes(Form.get());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(Covered(notes[0]), QStringList());
    const QRect tree(Tree()->mapTo(Form.get(), QPoint(0, 0)), Tree()->size());
    EXPECT_FALSE(tree.intersects(QRect(notes[0]->mapTo(Form.get(), QPoint(0, 0)), notes[0]->size())))
        << "the rows of the tree";
    Form->grab().save(Dir.filePath(QStringLiteral("kv-row-note.png")));
    QTest::keyClick(box, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ShownNotes(Form.get()).empty());
}

// A comment whose name and text hold characters the file cannot store shows
// them as the file holds them ("?") once its form is closed: its band
// before and after Save, and its form opened again.
TEST_F(Texts, ACommentShowsWhatTheFileStores)
{
    Insert(kvTypeId("cMts"));
    QTreeWidgetItem* row = Tree()->currentItem();
    ASSERT_NE(row, nullptr);
    DrawComment(row, [](QDialog* dialog) {
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("Name"));
        auto* memo = dialog->findChild<QPlainTextEdit*>(QStringLiteral("Memo"));
        ASSERT_TRUE(name && memo);
        QTest::mouseClick(name, Qt::LeftButton);
        name->selectAll();
        kvTypeText(name, QStringLiteral(u"Motif \u2192 \u00E9"));
        QTest::mouseClick(memo->viewport(), Qt::LeftButton);
        kvTypeText(memo, QStringLiteral(u"\u266B up \u2013 down"));
    });
    TAbstrParameters* comments = CommentsOf(Root);
    ASSERT_NE(comments, nullptr);
    auto band = [&] {
        DrawingView drawing;
        TDataDisplayInfo info;
        comments->GetOwner()->GetDisplayInfo(info);
        QRect rect(0, 0, 400, 40);
        comments->Display(drawing, info, rect, 0, 3840);
        return drawing.Texts;
    };
    const QStringList stored{QStringLiteral(u"Motif ? \u00E9")};
    EXPECT_EQ(band(), stored) << "after Ok";

    const QString path = Dir.filePath(QStringLiteral("stored.kvp"));
    Sink.OnModal = TypeName(path);
    Action("FileSaveAsItem")->trigger();
    Sink.OnModal = nullptr;
    ASSERT_TRUE(QFileInfo::exists(path)) << Sink.Messages.join(" | ").toStdString();
    EXPECT_EQ(band(), stored) << "after Save";

    // The form opened again by a right click on the band.
    QString name, text;
    Sink.OnModal = [&](QDialog* dialog) {
        if (auto* box = dialog->findChild<QLineEdit*>(QStringLiteral("Name")))
            name = box->text();
        if (auto* memo = dialog->findChild<QPlainTextEdit*>(QStringLiteral("Memo")))
            text = memo->toPlainText();
        return int(QDialog::Rejected);
    };
    Mouse(View, row, QEvent::MouseButtonPress, 480, Qt::RightButton);
    Mouse(View, row, QEvent::MouseButtonRelease, 480, Qt::RightButton);
    Sink.OnModal = nullptr;
    EXPECT_EQ(name, QStringLiteral(u"Motif ? \u00E9"));
    EXPECT_EQ(text, QStringLiteral(u"? up \u2013 down"));
}

// A row renamed with a character the file cannot store shows the name as
// the file holds it once the edit ends ("?" for the character), before the
// Save as after it, and the project opened again shows the same; the
// rename marks the composition, and the Save clears the mark.
TEST_F(Texts, ARenamedRowShowsItsNameAsTheFileStoresIt)
{
    const QString stored = QStringLiteral("Guitar?");
    ClickRow("Track 1");
    ViewCommand("Rename")->trigger();
    QCoreApplication::processEvents();
    auto* box = Tree()->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(box, nullptr);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    kvTypeText(box, QStringLiteral(u"Guitar\u03B1"));
    EXPECT_EQ(NoteBeside(box), QStringLiteral(u"\u03B1 cannot be stored in the file: saved as \"?\""));
    QTest::keyClick(box, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_NE(RowNamed(stored), nullptr) << RowNames().join(" | ").toStdString();
    EXPECT_TRUE(Changed());

    const QString path = Dir.filePath(QStringLiteral("guitar.kvp"));
    Sink.OnModal = TypeName(path);
    Action("FileSaveAsItem")->trigger();
    ASSERT_TRUE(QFileInfo::exists(path)) << Sink.Messages.join(" | ").toStdString();
    EXPECT_FALSE(Changed());
    QStringList names = RowNames();
    EXPECT_TRUE(names.contains(stored)) << names.join(" | ").toStdString();
    EXPECT_FALSE(names.join(QString()).contains(QChar(0x03B1)));

    // A copy is opened: the saved project itself is open, and opening it
    // again only brings its window forward.
    const QString copy = Dir.filePath(QStringLiteral("guitar copy.kvp"));
    ASSERT_TRUE(QFile::copy(path, copy));
    TAbstrMusicForm* opened = OpenByButton(copy);
    ASSERT_NE(opened, nullptr) << Sink.Messages.join(" | ").toStdString();
    QStringList reopened;
    for (QTreeWidgetItemIterator it(opened->findChild<QTreeWidget*>()); *it; ++it)
        reopened << (*it)->text(0);
    EXPECT_TRUE(reopened.contains(stored)) << reopened.join(" | ").toStdString();
}

// A MIDI file's track name holding a character the project file cannot
// store: the imported row shows the name as the MIDI file gave it until the
// project is saved, and from the Save on as the project file holds it; the
// Save leaves the composition unchanged.
TEST_F(Texts, AnImportedNameShowsWhatTheProjectFileHoldsOnceSaved)
{
    // One track named "Guitar" and a Greek alpha in UTF-8 (0xCE 0xB1), one note.
    const QByteArray bytes("MThd\0\0\0\6\0\1\0\1\0\x60"
                           "MTrk\0\0\0\x18"
                           "\0\xFF\x03\x08Guitar\xCE\xB1"
                           "\0\x90\x3C\x40"
                           "\x60\x80\x3C\0"
                           "\0\xFF\x2F\0",
                           14 + 8 + 24);
    const QString midi = Dir.filePath(QStringLiteral("guitar.mid"));
    {
        QFile file(midi);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    TAbstrMusicForm* opened = OpenByButton(midi);
    ASSERT_NE(opened, nullptr) << Sink.Messages.join(" | ").toStdString();
    const auto names = [opened] {
        QStringList shown;
        for (QTreeWidgetItemIterator it(opened->findChild<QTreeWidget*>()); *it; ++it)
            shown << (*it)->text(0);
        return shown;
    };
    EXPECT_TRUE(names().contains(QStringLiteral(u"Guitar\u03B1"))) << names().join(" | ").toStdString();

    const QString path = Dir.filePath(QStringLiteral("guitar.kvp"));
    Sink.OnModal = TypeName(path);
    Action("FileSaveAsItem")->trigger();
    Sink.OnModal = nullptr;
    ASSERT_TRUE(QFileInfo::exists(path)) << Sink.Messages.join(" | ").toStdString();
    EXPECT_EQ(opened->GetFileName(), path);
    EXPECT_TRUE(names().contains(QStringLiteral("Guitar?"))) << names().join(" | ").toStdString();
    EXPECT_FALSE(names().join(QString()).contains(QChar(0x03B1)));
    EXPECT_FALSE(Changed(opened->GetRootObject()));
}

}  // namespace
