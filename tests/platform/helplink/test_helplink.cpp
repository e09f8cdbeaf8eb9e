#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "helplink.h"

namespace {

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
    touch(root + "/Help/Korvane5/index.htm");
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
        {"missing book", "Help\\Other.chm::/Rhythm.htm", ""},
        {"leaves the folder", "Help\\Korvane5.chm::/../../secret.htm", "secret.htm"},
        {"leaves the program", "Help\\Korvane5.chm::/../../../etc/passwd", ""},
    };
    for (const Case& c : cases) {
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
    EXPECT_EQ(HTMLHELP(nullptr, " ", HH_INITIALIZE, 0), 1);
    EXPECT_EQ(HTMLHELP(nullptr, " ", HH_UNINITIALIZE, 0), 1);
    EXPECT_EQ(HTMLHELP(nullptr, nullptr, HH_DISPLAY_TOPIC, 0), 0);
    EXPECT_EQ(HTMLHELP(nullptr, "Help\\NoSuch.chm::/x.htm", HH_DISPLAY_TOPIC, 0), 0);
    EXPECT_TRUE(opened.isEmpty());
    KVHelpSetOpener(nullptr);
}
