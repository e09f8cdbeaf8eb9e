// Clicks on the rows of a window's tree as the window system delivers them,
// and a menu's item by its caption, for the tests that drive a view's tree.
#pragma once

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>

// A click on the middle of the row, scrolled into sight first; the point
// clicked, in the viewport.
inline QPoint clickRow(QTreeWidget* tree, QTreeWidgetItem* row, Qt::MouseButton button = Qt::LeftButton)
{
    tree->scrollToItem(row);
    const QPoint at = tree->visualItemRect(row).center();
    QTest::mouseClick(tree->viewport(), button, Qt::NoModifier, at);
    return at;
}

// A right click on a row of the window's tree (press, release, then the
// context-menu request); the popup it opens, null when none is shown.
inline QMenu* rightClickRow(QWidget* window, QTreeWidgetItem* row)
{
    auto* tree = window->findChild<QTreeWidget*>();
    if (!tree || !row)
        return nullptr;
    const QPoint at = clickRow(tree, row, Qt::RightButton);
    QWidget* viewport = tree->viewport();
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QCoreApplication::sendEvent(viewport, &request);
    for (QMenu* menu : window->findChildren<QMenu*>())
        if (menu->isVisible())
            return menu;
    return nullptr;
}

// The menu's item with the caption; null without one.
inline QAction* itemOf(QMenu* menu, const QString& caption)
{
    for (QAction* a : menu->actions())
        if (a->text() == caption)
            return a;
    return nullptr;
}
