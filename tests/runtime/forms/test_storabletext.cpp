// The note beside a name or comment box: typed keys that bring a character
// the file cannot store show it, naming the characters; taking them back,
// or typing only what the code page holds, hides it. Line edits, plain text
// boxes and editable combo boxes alike.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "storabletext.h"
#include "typedtext.h"

namespace {

QString shownNote(QWidget& window)
{
    for (QLabel* note : window.findChildren<QLabel*>(QStringLiteral("kvUnstorableNote")))
        if (note->isVisible())
            return note->text();
    return {};
}

TEST(StorableTextNote, TypedCharactersBeyondTheCodePageShowTheNote)
{
    struct Case {
        const char* name;
        std::function<QWidget*(QWidget& window)> make;  // the box, watched
    } cases[] = {
        {"line edit", [](QWidget& w) {
             auto* box = new QLineEdit(&w);
             TStorableTextNote::Watch(box);
             return box;
         }},
        {"plain text", [](QWidget& w) {
             auto* box = new QPlainTextEdit(&w);
             TStorableTextNote::Watch(box);
             return box;
         }},
        {"editable combo box", [](QWidget& w) {
             auto* box = new QComboBox(&w);
             box->setEditable(true);
             TStorableTextNote::Watch(box);
             return static_cast<QWidget*>(box->lineEdit());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(300, 200);
        auto* layout = new QVBoxLayout(&window);
        QWidget* box = c.make(window);
        layout->addWidget(box->parentWidget() == &window ? box : box->parentWidget());
        layout->addStretch();
        window.show();
        kvTypeText(box, QStringLiteral(u"\u201COk\u201D \u2013 \u20AC"));
        EXPECT_EQ(shownNote(window), QString());
        kvTypeText(box, QStringLiteral(u" \u2192"));
        EXPECT_EQ(shownNote(window), QStringLiteral(u"\u2192 cannot be stored in the file: saved as \"?\""));
        kvTypeText(box, QStringLiteral(u"\u266B\u2192"));
        EXPECT_EQ(shownNote(window), QStringLiteral(u"\u2192\u266B cannot be stored in the file: saved as \"?\""));
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClick(box, Qt::Key_Backspace);
        EXPECT_EQ(shownNote(window), QString());
    }
}

// The note sits under its box, inside the window, and follows the box; with
// no room below it stands over the box, covering none of it.
TEST(StorableTextNote, TheNoteSitsUnderTheBox)
{
    QWidget window;
    window.resize(300, 200);
    auto* box = new QLineEdit(&window);
    box->setGeometry(20, 30, 150, 24);
    TStorableTextNote::Watch(box);
    window.show();
    kvTypeText(box, QStringLiteral(u"\u03A9"));
    auto* note = window.findChild<QLabel*>(QStringLiteral("kvUnstorableNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->pos(), QPoint(20, 54));
    box->move(40, 60);
    EXPECT_EQ(note->pos(), QPoint(40, 84));
    box->move(40, 200 - 24);  // no room below: over the box
    EXPECT_EQ(note->pos(), QPoint(40, 200 - 24 - note->height()));
    EXPECT_FALSE(note->geometry().intersects(box->geometry()));
}

// Where the box stands in a column of its form, the note joins the column
// below the box (or below the row that holds it), and the controls below
// make room: it covers none of them.
TEST(StorableTextNote, InAColumnTheControlsBelowMakeRoom)
{
    QWidget window;
    window.resize(300, 200);
    auto* column = new QVBoxLayout(&window);
    auto* row = new QHBoxLayout;
    auto* name = new QLineEdit(&window);
    auto* beside = new QLineEdit(&window);
    row->addWidget(name);
    row->addWidget(beside);
    column->addLayout(row);
    auto* text = new QPlainTextEdit(&window);
    column->addWidget(text, 1);
    auto* ok = new QPushButton(QStringLiteral("Ok"), &window);
    column->addWidget(ok);
    TStorableTextNote::Watch(name);
    TStorableTextNote::Watch(text);
    window.show();
    kvTypeText(name, QStringLiteral(u"\u03A9"));
    kvTypeText(text, QStringLiteral(u"\u03A9"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QList<QLabel*> notes = window.findChildren<QLabel*>(QStringLiteral("kvUnstorableNote"));
    ASSERT_EQ(notes.size(), 2);
    for (QLabel* note : notes) {
        ASSERT_TRUE(note->isVisible());
        for (QWidget* control : {static_cast<QWidget*>(name), static_cast<QWidget*>(beside),
                                 static_cast<QWidget*>(text), static_cast<QWidget*>(ok)})
            EXPECT_FALSE(note->geometry().intersects(control->geometry())) << control->metaObject()->className();
    }
    EXPECT_GT(notes[0]->y(), name->geometry().bottom());
    EXPECT_LT(notes[0]->geometry().bottom(), text->y());
    EXPECT_GT(notes[1]->y(), text->geometry().bottom());
    EXPECT_LT(notes[1]->geometry().bottom(), ok->y());

    // Typed away, the notes give the room back.
    const int shortened = text->height();
    QTest::keyClick(text, Qt::Key_Backspace);
    QTest::keyClick(name, Qt::Key_Backspace);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_FALSE(notes[0]->isVisible());
    EXPECT_FALSE(notes[1]->isVisible());
    EXPECT_GT(text->height(), shortened);
}

// A form of fixed size, and a group of fixed height inside one, cannot give
// the note room from their columns: they grow by it while it is shown, so
// that no control below is squeezed under its own height, and are their
// own size again once the note is gone. A form that sizes itself is left to
// its layout.
TEST(StorableTextNote, AFormOfFixedSizeGrowsByTheNote)
{
    struct Case {
        const char* name;
        bool inGroup;     // the box stands in a group of fixed height
        bool fixedForm;   // the form has a fixed size
    } cases[] = {
        {"form of fixed size", false, true},
        {"group of fixed height in a form that sizes itself", true, false},
        {"group of fixed height in a form of fixed size", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        QWidget* holder = &window;
        QGroupBox* group = nullptr;
        if (c.inGroup) {
            group = new QGroupBox(QStringLiteral("Name"), &window);
            column->addWidget(group);
            holder = group;
        }
        auto* inner = c.inGroup ? new QVBoxLayout(group) : column;
        auto* name = new QLineEdit(holder);
        inner->addWidget(name);
        QList<QWidget*> controls;
        for (int i = 0; i < 3; ++i) {
            auto* spin = new QSpinBox(holder);
            spin->setValue(10 + i);
            inner->addWidget(spin);
            controls << spin;
        }
        auto* ok = new QPushButton(QStringLiteral("Ok"), &window);
        column->addWidget(ok);
        controls << ok;
        TStorableTextNote::Watch(name);
        window.show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (group)
            group->setFixedHeight(group->sizeHint().height());
        if (c.fixedForm)
            window.setFixedSize(window.sizeHint().width(), window.sizeHint().height());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QSize formBefore = window.size();
        const int groupBefore = group ? group->height() : 0;

        kvTypeText(name, QStringLiteral(u"Name \u2192\u266B"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        auto* note = window.findChild<QLabel*>(QStringLiteral("kvUnstorableNote"));
        ASSERT_TRUE(note && note->isVisible());
        const QRect noteAt(note->mapTo(&window, QPoint(0, 0)), note->size());
        for (QWidget* control : controls) {
            SCOPED_TRACE(control->metaObject()->className());
            EXPECT_GE(control->height(), control->sizeHint().height());
            const QRect at(control->mapTo(&window, QPoint(0, 0)), control->size());
            EXPECT_TRUE(window.rect().contains(at));
            EXPECT_FALSE(noteAt.intersects(at));
        }
        EXPECT_GT(window.height(), formBefore.height());
        EXPECT_EQ(window.width(), formBefore.width());

        QTest::keyClick(name, Qt::Key_Backspace);
        QTest::keyClick(name, Qt::Key_Backspace);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        EXPECT_FALSE(note->isVisible());
        if (group) {
            EXPECT_EQ(group->height(), groupBefore);
        }
        if (c.fixedForm) {
            EXPECT_EQ(window.size(), formBefore);
            // A size the form is given later is the one it comes back to.
            window.setFixedHeight(formBefore.height() + 40);
            kvTypeText(name, QStringLiteral(u"\u2192"));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QTest::keyClick(name, Qt::Key_Backspace);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            EXPECT_EQ(window.height(), formBefore.height() + 40);
        }
    }
}

}  // namespace

// The note never runs past the form's edge: in a narrow column, in a narrow
// window with no column, and with more characters than a line holds, its
// lines fit inside the window; where the list of characters had to be
// shortened, the tooltip holds the whole note.
TEST(StorableTextNote, TheNoteFitsInsideTheForm)
{
    const QString greek = QStringLiteral(u"\u03B1\u03B2\u03B3\u03B4\u03B5\u03B6\u03B7\u03B8\u03B9\u03BA\u03BB\u03BC");
    const QString many = greek + QStringLiteral(u"\u03BD\u03BE\u03C0\u03C1\u03C3\u03C4\u03C5\u03C6\u03C7\u03C8\u03C9"
                                                u"\u0391\u0392\u0393\u0394\u0398\u039B\u039E\u03A0\u03A3\u03A6\u03A8");
    struct Case {
        const char* name;
        int width;
        bool column;  // the box stands in a column of the form
        QString typed;
        bool whole;  // the whole note is shown, in lines
        int lines;   // at least that many
    } cases[] = {
        {"narrow column", 160, true, QStringLiteral(u"\u03B1"), true, 2},
        {"comment form's width, twelve letters", 294, true, greek, true, 2},
        {"narrow window, no column", 170, false, QStringLiteral(u"\u03B1"), true, 2},
        {"more letters than a line holds", 200, true, many, false, 2},
        {"more letters than a line holds, no column", 200, false, many, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(c.width, 260);
        auto* box = new QLineEdit(&window);
        if (c.column) {
            auto* layout = new QVBoxLayout(&window);
            layout->addWidget(box);
            layout->addWidget(new QPlainTextEdit(&window), 1);
        } else {
            box->setGeometry(8, 8, c.width - 60, 24);
        }
        TStorableTextNote::Watch(box);
        window.show();
        kvTypeText(box, QStringLiteral("Name ") + c.typed);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        auto* note = window.findChild<QLabel*>(QStringLiteral("kvUnstorableNote"));
        ASSERT_TRUE(note && note->isVisible());
        const QString whole = c.typed + QStringLiteral(" cannot be stored in the file: saved as \"?\"");
        const QRect at(note->mapTo(&window, QPoint(0, 0)), note->size());
        EXPECT_TRUE(window.rect().contains(at)) << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
        // Each word fits a line, and the lines the note's height.
        const QFontMetrics metrics = note->fontMetrics();
        const int room = note->contentsRect().width() - 2 * note->margin();
        for (const QString& word : note->text().split(QLatin1Char(' ')))
            EXPECT_LE(metrics.horizontalAdvance(word), room) << word.toStdString();
        EXPECT_LE(note->heightForWidth(note->width()), note->height());
        EXPECT_GE(note->height(), c.lines * metrics.lineSpacing()) << "broken into lines";
        EXPECT_EQ(note->toolTip(), whole);
        EXPECT_EQ(note->text() == whole, c.whole) << note->text().toStdString();
        EXPECT_FALSE(note->geometry().intersects(box->geometry()));
    }
}
