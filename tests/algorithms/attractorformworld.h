// What the picture scan's and the attractor walk's form tests share: the
// attractor world with the real algorithm database in a temporary folder,
// the form an object's ShowEditor opened, and mouse clicks on grid cells,
// library rows and the display.
#pragma once

#include <QAbstractItemModel>
#include <QAction>
#include <QMenu>
#include <QTabWidget>
#include <QApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "attractor.h"
#include "attractorworld.h"
#include "dbconnect.h"
#include "kvattractordisplay.h"
#include "kvattractorform.h"
#include "kvattractorlibrary.h"
#include "kvcmpdatadb.h"
#include "kvmappinggrid.h"
#include "scriptedsink.h"

class AttractorFormWorld : public AttractorWorld {
protected:
    void SetUp() override
    {
        AttractorWorld::SetUp();
        ASSERT_TRUE(Data.isValid());
        KV_SetDataFolder(Data.path().toUtf8().constData());
        Factory.DBConnection = KV_GetDBConnect();
        kvSetMessageSink(&Dialogs);
    }
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TKVAttractorForm*>(w))
                w->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Away from the folder that is about to go, to one that cannot be made.
        KV_SetDataFolder("/dev/null/no-folder");
        AttractorWorld::TearDown();
    }

    // Appends a record to a library table; its ID.
    int Store(const char* table, const QString& name, const QByteArray& block)
    {
        QSqlDatabase db = static_cast<TDBConnect*>(Factory.DBConnection)->Connection(dfAlgoData);
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO %1 (CodeName, AttData) VALUES (?, ?)").arg(QLatin1String(table)));
        q.addBindValue(name);
        q.addBindValue(block);
        EXPECT_TRUE(q.exec()) << qPrintable(q.lastError().text());
        return q.lastInsertId().toInt();
    }
    int Count(const char* table)
    {
        QSqlDatabase db = static_cast<TDBConnect*>(Factory.DBConnection)->Connection(dfAlgoData);
        QSqlQuery q(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table)), db);
        return q.next() ? q.value(0).toInt() : -1;
    }
    // An attractor's own block.
    static QByteArray BlockOf(const TAttractor& attractor)
    {
        KVByteWriter w;
        attractor.SaveToStream(w);
        return w.Data();
    }

    // Opens the object's editor as the user does and returns the form.
    template <class TForm>
    TForm* OpenEditor(TKVAttractorAlgo& algo)
    {
        algo.ShowEditor();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TForm*>(w); form && form->isVisible()) {
                // Keys reach the form's shortcuts only in the active window.
                form->activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(form));
                return form;
            }
        ADD_FAILURE() << "no editor form";
        return nullptr;
    }

    static void ClickCell(TMappingGrid* grid, int row, int column, Qt::MouseButton button = Qt::LeftButton)
    {
        const QRect cell = grid->visualRect(grid->model()->index(row, column));
        QTest::mouseClick(grid->viewport(), button, {}, cell.center());
    }
    static QString Cell(TMappingGrid* grid, int row, int column)
    {
        return grid->model()->index(row, column).data().toString();
    }
    // A right click on the cell, then the grid menu's item of that caption.
    static void MenuCommand(TMappingGrid* grid, int row, int column, const QString& caption)
    {
        ClickCell(grid, row, column, Qt::RightButton);
        grid->Menu()->hide();
        for (QAction* item : grid->Menu()->actions())
            if (item->text() == caption) {
                item->trigger();
                return;
            }
        ADD_FAILURE() << "no grid item " << qPrintable(caption);
    }
    static void ClickRow(TAttractorLibrary* library, int row)
    {
        QTableView* list = library->List();
        const int names = library->Table()->fieldIndex(QStringLiteral("CodeName"));
        const QRect cell = list->visualRect(list->model()->index(row, names));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    }
    static QStringList Tabs(TKVAttractorForm* form)
    {
        QStringList tabs;
        for (int i = 0; i < form->Pages()->count(); ++i)
            tabs << form->Pages()->tabText(i);
        return tabs;
    }

    QTemporaryDir Data;
    ScriptedSink Dialogs;
};
