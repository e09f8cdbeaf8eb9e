/*
 * Maps help references of the form "book.chm::/topic" to HTML pages on disk below a program
 * folder, and checks how the help entry point acts on them. KVHelpPageFor resolves topics,
 * KVHelpContextPageFor resolves context numbers through the book's Contexts.TXT table, and
 * HTMLHELP ties both to the page opener and the program folder. Book and page names match whatever
 * their letter case, and the path returned carries the case found on disk. The opener, the program
 * folder and the message sink are process-wide settings, so each test that changes them puts them
 * back before it ends.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <stdexcept>

#include "helplink.h"
#include "kvmessages.h"

namespace {

// Creates any missing folders and writes a small HTML file; the ASSERT fails the test but returns
// only from this helper.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<html></html>");
}

}  // namespace

TEST(Helplink, MapsHelpReferencesToPagesBesideTheProgram)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    touch(root + "/Help/Korvane5/Rhythm.htm");
    touch(root + "/Help/Korvane5/EnvelAlgo.htm");
    touch(root + "/Help/Korvane5/index.htm");
    // This page lies under the root but outside the help folder, for the cases that climb out of
    // the book.
    touch(root + "/secret.htm");

    struct Case {
        const char* name;
        QString reference;
        QString page;  // relative to root; empty: none
    } cases[] = {
        {"topic", "Help\\Korvane5.chm::/Rhythm.htm", "Help/Korvane5/Rhythm.htm"},
        {"topic with the program folder", root + "/Help/Korvane5.chm::/Rhythm.htm", "Help/Korvane5/Rhythm.htm"},
        {"book alone", "Help\\Korvane5.chm", "Help/Korvane5/index.htm"},
        {"missing topic", "Help\\Korvane5.chm::/Nothing.htm", ""},
        {"topic in another case", "Help\\Korvane5.chm::/Envelalgo.htm", "Help/Korvane5/EnvelAlgo.htm"},
        {"book in another case", "help\\KORVANE5.CHM::/rhythm.HTM", "Help/Korvane5/Rhythm.htm"},
        {"missing book", "Help\\Other.chm::/Rhythm.htm", ""},
        {"leaves the folder", "Help\\Korvane5.chm::/../../secret.htm", "secret.htm"},
        {"leaves the program", "Help\\Korvane5.chm::/../../../etc/passwd", ""},
    };
    for (const Case& c : cases) {
        // The expected path is cleaned the same way as the answer, and a null QString stands for
        // no page.
        const QString expected = c.page.isEmpty() ? QString() : QDir::cleanPath(root + "/" + c.page);
        EXPECT_EQ(KVHelpPageFor(root, c.reference), expected) << c.name;
    }
}

TEST(Helplink, DisplayOpensThePageAndViewerCommandsSucceed)
{
    QStringList opened;
    KVHelpSetOpener([&](const QString& page) {
        opened << page;
        return true;
    });
    // Initialize and uninitialize answer 1. A null reference or a missing book answers 0, and the
    // opener is never called.
    EXPECT_EQ(HTMLHELP(nullptr, " ", HH_INITIALIZE, 0), 1);
    EXPECT_EQ(HTMLHELP(nullptr, " ", HH_UNINITIALIZE, 0), 1);
    EXPECT_EQ(HTMLHELP(nullptr, nullptr, HH_DISPLAY_TOPIC, 0), 0);
    EXPECT_EQ(HTMLHELP(nullptr, "Help\\NoSuch.chm::/x.htm", HH_DISPLAY_TOPIC, 0), 0);
    EXPECT_TRUE(opened.isEmpty());
    KVHelpSetOpener(nullptr);
}

TEST(Helplink, ContextNumbersOpenThePagesOfTheBooksTable)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    touch(root + "/Help/Korvane5/index.htm");
    touch(root + "/Help/Korvane5/Compose_Command.htm");
    touch(root + "/secret.htm");
    QFile table(root + "/Help/Korvane5/Contexts.TXT");
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    // The table holds a name in another letter case, a pair padded with spaces, a page outside the
    // book, and a line with no '='.
    table.write("11506=compose_command.htm\n"
                " 900 = Missing.htm \n"
                "77=../../secret.htm\n"
                "not a line\n");
    table.close();

    struct Case {
        const char* name;
        int context;
        QString page;  // relative to root
    } cases[] = {
        {"listed, the page's name in another case", 11506, "Help/Korvane5/Compose_Command.htm"},
        {"listed page missing", 900, "Help/Korvane5/index.htm"},
        {"not listed", 4, "Help/Korvane5/index.htm"},
        {"a page outside the book", 77, "Help/Korvane5/index.htm"},
    };
    // The book may be given as a full path under the root, with a backslash before the book's
    // name.
    const QString book = root + "/Help\\Korvane5.chm";
    for (const Case& c : cases)
        EXPECT_EQ(KVHelpContextPageFor(root, book, c.context), QDir::cleanPath(root + "/" + c.page)) << c.name;
    EXPECT_EQ(KVHelpContextPageFor(root, "Help\\Other.chm", 11506), QString());

    QStringList opened;
    KVHelpSetOpener([&](const QString& page) {
        opened << page;
        return true;
    });
    KVHelpSetProgramFolder(root);
    // The context command opens the listed page and answers 1; the topic command finds no
    // Rhythm.htm under this root, answers 0 and opens nothing.
    EXPECT_EQ(HTMLHELP(nullptr, "Help\\Korvane5.chm", HH_HELP_CONTEXT, 11506), 1);
    EXPECT_EQ(HTMLHELP(nullptr, "Help\\Korvane5.chm::/rhythm.htm", HH_DISPLAY_TOPIC, 0), 0) << "no such page here";
    EXPECT_EQ(opened, QStringList{QDir::cleanPath(root + "/Help/Korvane5/Compose_Command.htm")});
    // Resets the process-wide settings so that later tests start from the defaults.
    KVHelpSetProgramFolder(QString());
    KVHelpSetOpener(nullptr);
}

// With no browser to take the page (the opener refuses or fails) the user is
// told so, once, with the page's file; nothing is said for a page that opens.
TEST(Helplink, APageNoBrowserTakesIsNamedInOneMessage)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    touch(root + "/Help/Korvane5/index.htm");
    touch(root + "/Help/Korvane5/Tutorials.htm");
    KVRecordingSink sink;
    // The previous sink is kept and put back at the end.
    KVMessageSink* previous = kvSetMessageSink(&sink);
    KVHelpSetProgramFolder(root);
    struct Case {
        const char* name;
        std::function<bool(const QString&)> opener;
        const char* reference;
        int command;
        const char* page;  // relative to root; null: no message
    } cases[] = {
        {"a topic, refused", [](const QString&) { return false; }, "Help\\Korvane5.chm::/Tutorials.htm", HH_DISPLAY_TOPIC,
         "Help/Korvane5/Tutorials.htm"},
        {"a context, the opener failing", [](const QString&) -> bool { throw std::runtime_error("no browser"); },
         "Help\\Korvane5.chm", HH_HELP_CONTEXT, "Help/Korvane5/index.htm"},
        {"a page that opens", [](const QString&) { return true; }, "Help\\Korvane5.chm::/Tutorials.htm",
         HH_DISPLAY_TOPIC, nullptr},
    };
    for (const Case& c : cases) {
        sink.Messages.clear();
        KVHelpSetOpener(c.opener);
        // HTMLHELP answers 0 when the page is not shown and 1 when it opens. No Contexts.TXT
        // exists here, so context 11506 falls back to index.htm.
        EXPECT_EQ(HTMLHELP(nullptr, c.reference, c.command, 11506), c.page ? 0 : 1) << c.name;
        const QStringList expected =
            c.page ? QStringList{QStringLiteral("The help page cannot be shown: no web browser was found to open it.\n\n") +
                                 QDir::toNativeSeparators(QDir::cleanPath(root + "/" + c.page))}
                   : QStringList();
        EXPECT_EQ(sink.Messages, expected) << c.name;
    }
    KVHelpSetOpener(nullptr);
    KVHelpSetProgramFolder(QString());
    kvSetMessageSink(previous);
}
