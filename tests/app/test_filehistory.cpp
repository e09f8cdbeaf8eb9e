// The recent-files list: the current file kept apart, the previous ones
// newest first in "Reopen", at most nine, written at the end.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "filehistory.h"
#include "kvmessages.h"

namespace {

QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.isEmpty() || text.endsWith(QLatin1String("\r\n")));
    return text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

}  // namespace

TEST(FileHistory, ThePreviousFilesAreOfferedNewestFirst)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("History"));
    QMenu menu;
    menu.setEnabled(false);  // as the window makes it
    {
        TFileHistory history(9, path, &menu, nullptr);
        EXPECT_FALSE(menu.isEnabled());
        history.Add(QStringLiteral("/s/a.kvp"));
        EXPECT_TRUE(history.List().isEmpty());
        history.Add(QStringLiteral("/s/b.kvp"));
        ASSERT_EQ(menu.actions().size(), 1);
        EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("&1 /s/a.kvp"));
        EXPECT_TRUE(menu.isEnabled());
        // The same file twice leaves the list as it is.
        history.Add(QStringLiteral("/s/b.kvp"));
        EXPECT_EQ(history.List(), QStringList{"/s/a.kvp"});
        // A path differing only in case replaces its entry.
        history.Add(QStringLiteral("/S/A.kvp"));
        EXPECT_EQ(history.List(), QStringList{"/s/b.kvp"});
    }
    EXPECT_EQ(readLines(path), (QStringList{"/S/A.kvp", "/s/b.kvp"}));
}

TEST(FileHistory, ALongFileIsCutToNineEntries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("History"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (int i = 0; i < 20; ++i)
            file.write(QStringLiteral("/s/%1.kvp\r\n").arg(i).toUtf8());
        file.write(QByteArray(10000, 'x') + "\r\n");
    }
    QMenu menu;
    {
        TFileHistory history(9, path, &menu, nullptr);
        EXPECT_EQ(menu.actions().size(), 9);
        EXPECT_EQ(history.List().first(), QStringLiteral("/s/0.kvp"));
        EXPECT_EQ(history.List().last(), QStringLiteral("/s/8.kvp"));
    }
    EXPECT_EQ(readLines(path).size(), 9);
}

TEST(FileHistory, NothingOpenedWritesNothingAndAFailedWriteIsReported)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("History"));
    { TFileHistory history(9, path, nullptr, nullptr); }
    EXPECT_FALSE(QFile::exists(path));

    KVRecordingSink sink;
    kvSetMessageSink(&sink);
    {
        TFileHistory history(9, dir.filePath(QStringLiteral("no/such/folder/History")), nullptr, nullptr);
        history.Add(QStringLiteral("/s/a.kvp"));
    }
    kvSetMessageSink(nullptr);
    EXPECT_EQ(sink.Messages, QStringList{"Could not save history file"});
    EXPECT_EQ(sink.ErrorCaptions, QStringList{"Error"});
}

// The message as the user sees it: a box captioned "Error" with the error
// icon, which waits for its OK.
TEST(FileHistory, AFailedWriteShowsAnErrorBox)
{
    QTemporaryDir dir;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            box->accept();
        }
    });
    answer.start(10);
    {
        TFileHistory history(9, dir.filePath(QStringLiteral("no/such/folder/History")), nullptr, nullptr);
        history.Add(QStringLiteral("/s/a.kvp"));
    }
    EXPECT_EQ(title, QStringLiteral("Error"));
    EXPECT_EQ(text, QStringLiteral("Could not save history file"));
    EXPECT_EQ(icon, QMessageBox::Critical);
}

// A list written again replaces the old one whole: what the folder holds
// afterwards is the new list and nothing beside it.
TEST(FileHistory, TheListIsReplacedWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("History"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("/s/old.kvp\r\n");
    }
    {
        TFileHistory history(9, path, nullptr, nullptr);
        history.Add(QStringLiteral("/s/new.kvp"));
    }
    EXPECT_EQ(readLines(path), (QStringList{"/s/new.kvp", "/s/old.kvp"}));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"History"});
}
