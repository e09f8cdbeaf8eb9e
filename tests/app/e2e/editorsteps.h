// The steps the editor tests take on an editor form, as the user takes
// them: a click, a key on a control, a list's tick, typed text, another
// radio choice, a click on the rhythm grid's last column.
#pragma once

#include <QCheckBox>
#include <QCoreApplication>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

#include "attackgridview.h"

namespace editorsteps {

using TStep = std::function<void(QWidget* editor)>;

template <class T>
T* visibleChild(QWidget* window, const char* name = nullptr)
{
    for (T* w : window->findChildren<T*>(name ? QString::fromLatin1(name) : QString()))
        if (w->isVisible())
            return w;
    return nullptr;
}

// A click in the middle of the widget; on a check or radio button, on its
// box, since only the box and the caption take a click.
inline void click(QWidget* w)
{
    ASSERT_NE(w, nullptr);
    const bool boxed = qobject_cast<QRadioButton*>(w) || qobject_cast<QCheckBox*>(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, boxed ? QPoint(6, w->height() / 2) : w->rect().center());
    QCoreApplication::processEvents();
}

// A key typed on the editor's first visible control of the kind.
template <class T>
TStep keyOn(Qt::Key key, const char* name = nullptr)
{
    return [key, name](QWidget* editor) {
        T* w = visibleChild<T>(editor, name);
        ASSERT_NE(w, nullptr) << "no " << T::staticMetaObject.className() << " " << (name ? name : "");
        w->setFocus();
        QTest::keyClick(w, key);
        QCoreApplication::processEvents();
    };
}

// The list's item clicked, then its tick switched with the space bar.
inline TStep tickItem(const char* listName, const char* item)
{
    return [listName, item](QWidget* editor) {
        auto* list = visibleChild<QListWidget>(editor, listName);
        ASSERT_NE(list, nullptr);
        QListWidgetItem* found = item ? nullptr : list->item(0);
        for (int i = 0; item && i < list->count(); ++i)
            if (list->item(i)->text().trimmed() == QLatin1String(item))
                found = list->item(i);
        ASSERT_NE(found, nullptr) << "no item " << (item ? item : "0");
        const Qt::CheckState before = found->checkState();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found).center());
        QTest::keyClick(list->viewport(), Qt::Key_Space);
        QCoreApplication::processEvents();
        EXPECT_NE(found->checkState(), before);
    };
}

// Text typed into the named box after a click on it; at the end of what it
// holds when `atEnd`, else where the click put the cursor.
inline TStep typeInto(const char* name, const char* text, bool atEnd = false)
{
    return [name, text, atEnd](QWidget* editor) {
        QWidget* w = editor->findChild<QWidget*>(QLatin1String(name));
        ASSERT_NE(w, nullptr) << "no " << name;
        click(w);
        if (atEnd)
            QTest::keyClick(w, Qt::Key_End);
        QTest::keyClicks(w, QLatin1String(text));
        QCoreApplication::processEvents();
    };
}

// A choice of a group of radio buttons other than the one made.
inline TStep chooseAnotherRadio()
{
    return [](QWidget* editor) {
        for (QRadioButton* b : editor->findChildren<QRadioButton*>())
            if (b->isVisible() && b->isEnabled() && !b->isChecked()) {
                click(b);
                EXPECT_TRUE(b->isChecked());
                return;
            }
        FAIL() << "no radio button to choose";
    };
}

// A click on the last column of the editor's two-row grid, which moves
// that column's mark to the other row.
inline TStep clickLastGridColumn()
{
    return [](QWidget* editor) {
        auto* grid = visibleChild<TAttackGridView>(editor, "StringGrid");
        ASSERT_NE(grid, nullptr);
        const int column = grid->Grid().Columns() - 1;
        ASSERT_GE(column, 1) << "the first column takes no click";
        const std::vector<int16_t> before = grid->Pattern();
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->CellRect(0, column).center());
        QCoreApplication::processEvents();
        EXPECT_NE(grid->Pattern(), before);
    };
}

}  // namespace editorsteps
