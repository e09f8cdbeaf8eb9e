// The palette's scan of the "Plugins" folder: one button per algorithm on
// the tab of its group (case counts), registration with the factory, the
// libraries closed again; a click inserts into the active view, another
// button shows help.
#include <QApplication>
#include <QDir>
#include <QMimeData>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "kvdrag.h"
#include "kvtestpaths.h"
#include "mainformprobe.h"
#include "palette.h"

namespace {

// Fake factory that records each registration and help request so the tests can compare them as
// plain lists; FakeFactory's other behaviour is inherited unchanged.
class RegisteringFactory : public FakeFactory {
public:
    QStringList Registered;
    QList<int> Help;
    // Each registration becomes one line: id, flags in hex, the library's file name and whether a
    // module handle came with it. For example, id 101 with flags 0x20 from AlphaAlgos.so and a
    // null handle gives "101 20 AlphaAlgos.so 0".
    void RegisterComponent(int id, int flags, const char* file, TModuleHandle module) override
    {
        Registered << QStringLiteral("%1 %2 %3 %4")
                          .arg(id)
                          .arg(flags, 0, 16)
                          .arg(QFileInfo(QString::fromLocal8Bit(file)).fileName())
                          .arg(module ? "module" : "0");
    }
    // Records the id and reports success, so the help path can be checked without showing any
    // help.
    int ShowHelp(int id) override
    {
        Help << id;
        return 1;
    }
};

// The buttons of each tab, as "tab: id id ...".
QStringList layout(const TAlgorithmPalette& palette)
{
    // Only tool buttons carrying the kvUniqueID property are listed, so any other QToolButton
    // under a tab is left out of the layout.
    QStringList result;
    for (int i = 0; i < palette.count(); ++i) {
        QStringList ids;
        for (QToolButton* button : palette.widget(i)->findChildren<QToolButton*>())
            if (button->property("kvUniqueID").isValid())
                ids << button->property("kvUniqueID").toString();
        // An empty tab gives "General:" with no trailing blank, which is exactly what the
        // empty-folder test compares against.
        result << palette.tabText(i) + QStringLiteral(":") + (ids.isEmpty() ? QString() : QStringLiteral(" ") + ids.join(' '));
    }
    return result;
}

// The temporary directory, and every copied library in it, is removed when the object goes out of
// scope, so each test scans only the plug-ins it added.
struct PluginFolder {
    QTemporaryDir Dir;
    QString Folder() const { return QDir(Dir.path()).filePath(QStringLiteral("Plugins")); }
    PluginFolder() { QDir(Dir.path()).mkpath(QStringLiteral("Plugins")); }
    // The same fake library can be copied under several names, each described differently. Its
    // algorithm list, as "name|group|id" entries joined by ';', is put in KVFAKE_ALGOS_ followed
    // by the copy's base name.
    void Add(const char* source, const char* name, const char* algorithms)
    {
        const QString file = QDir(Folder()).filePath(QString::fromLatin1(name) + QStringLiteral(".so"));
        QFile::copy(QString::fromLatin1(source), file);
        qputenv(QByteArray("KVFAKE_ALGOS_") + name, algorithms);
    }
    QString Path(const char* name) const { return QDir(Folder()).filePath(QString::fromLatin1(name) + ".so"); }
};

}  // namespace

// Runs both with a folder that does not exist and with an existing but empty one; each case gets a
// fresh palette and factory.
TEST(Palette, AMissingOrEmptyFolderLeavesTheEmptyGeneralTab)
{
    PluginFolder plugins;
    for (const QString& folder : {QStringLiteral("/no/such/Plugins"), plugins.Folder()}) {
        TAlgorithmPalette palette(nullptr, nullptr);
        RegisteringFactory factory;
        palette.ScanAlgorithmPlugins(folder, &factory);
        EXPECT_EQ(layout(palette), QStringList{"General:"});
        EXPECT_TRUE(factory.Registered.isEmpty());
    }
}

// Group names are compared case-sensitively, so "Patterns" and "patterns" get separate tabs.
// General stays first even though its button comes from the second library. The no-menu library
// and the one with an empty list add nothing.
TEST(Palette, ButtonsGoToTheTabsOfTheirGroupsInScanOrder)
{
    PluginFolder plugins;
    plugins.Add(KV_FAKE_ALGORITHMS, "AlphaAlgos", "Canon|Patterns|101;Theme|Patterns|102");
    plugins.Add(KV_FAKE_ALGORITHMS, "BetaAlgos", "Meter|Patterns|201;Lower|patterns|202;Plain|General|203");
    plugins.Add(KV_FAKE_ALGORITHMS_NO_MENU, "CharlieAlgos", "Ignored|Misc|301");
    plugins.Add(KV_FAKE_ALGORITHMS, "DeltaAlgos", "");
    RegisteringFactory factory;
    QList<int> inserted;
    TAlgorithmPalette palette(nullptr, [&inserted](int id) { inserted << id; });
    palette.ScanAlgorithmPlugins(plugins.Folder(), &factory);

    EXPECT_EQ(layout(palette), (QStringList{"General: 203", "Patterns: 101 102 201", "patterns: 202"}));
    // Each group tab is labelled with the group name alone, while its tooltip adds "Compositional
    // Algorithms".
    EXPECT_EQ(palette.tabToolTip(1), QStringLiteral("Patterns Compositional Algorithms"));
    // Every registration passes flags 0x20 and a null module handle, in scan order: library by
    // library, and within a library in list order.
    EXPECT_EQ(factory.Registered, (QStringList{"101 20 AlphaAlgos.so 0", "102 20 AlphaAlgos.so 0",
                                               "201 20 BetaAlgos.so 0", "202 20 BetaAlgos.so 0",
                                               "203 20 BetaAlgos.so 0"}));
    // A button's tooltip is the algorithm's name from the list.
    EXPECT_EQ(palette.ButtonOf(201)->toolTip(), QStringLiteral("Meter"));
    // The factory opens the libraries again when it needs them.
    for (const char* name : {"AlphaAlgos", "BetaAlgos", "CharlieAlgos"})
        EXPECT_EQ(dlopen(QFile::encodeName(plugins.Path(name)).constData(), RTLD_NOW | RTLD_NOLOAD), nullptr) << name;

    // Only a left click inserts. Right and middle clicks ask the factory for help instead, which
    // is why the inserted list still holds just 102 at the end.
    QTest::mouseClick(palette.ButtonOf(102), Qt::LeftButton);
    EXPECT_EQ(inserted, QList<int>{102});
    QTest::mouseClick(palette.ButtonOf(201), Qt::RightButton);
    QTest::mouseClick(palette.ButtonOf(202), Qt::MiddleButton);
    EXPECT_EQ(factory.Help, (QList<int>{201, 202}));
    EXPECT_EQ(inserted, QList<int>{102});
}

TEST(Palette, TheBuiltPictureAndAttractorModulesGiveFiveButtonsWithPictures)
{
    RegisteringFactory factory;
    TAlgorithmPalette palette(nullptr, [](int) {});
    palette.ScanAlgorithmPlugins(QStringLiteral(KV_BIN_DIR "/Plugins"), &factory);
    // The five ids the two built modules register between them. Their order here is also the order
    // their buttons are expected to have on the General tab.
    const int ids[] = {0x5346494D, 0x4452514D, 0x73666941, 0x64727141, 0x65726641};
    QStringList general;
    for (int id : ids) {
        QToolButton* button = palette.ButtonOf(id);
        // ASSERT rather than EXPECT, because the next lines dereference the button.
        ASSERT_TRUE(button) << id;
        EXPECT_FALSE(button->icon().isNull()) << id;
        EXPECT_EQ(palette.tabText(palette.TabOf(button)), QStringLiteral("General")) << id;
        general << QString::number(id);
    }
    // Other modules of the build may have their buttons on the same tab.
    QStringList shown = layout(palette).constFirst().section(QLatin1Char(':'), 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    shown.removeIf([&general](const QString& id) { return !general.contains(id); });
    EXPECT_EQ(shown, general) << qPrintable(layout(palette).join('|'));
    // Every button of the tab shows a picture, the other plug-ins' too.
    for (QToolButton* button : palette.widget(0)->findChildren<QToolButton*>())
        if (button->property("kvUniqueID").isValid())
            EXPECT_FALSE(button->icon().isNull()) << button->toolTip().toStdString();
    // Three registrations from PictureScan plus two from AttractorWalk account for all five ids.
    EXPECT_EQ(factory.Registered.filter(QStringLiteral("PictureScan.so")).size(), 3);
    EXPECT_EQ(factory.Registered.filter(QStringLiteral("AttractorWalk.so")).size(), 2);
}

TEST(Palette, AClickInsertsIntoTheActiveViewOnly)
{
    PluginFolder plugins;
    plugins.Add(KV_FAKE_ALGORITHMS, "EchoAlgos", "Canon|General|501");
    RegisteringFactory factory;
    TKorvaneMainForm form(nullptr, QString());
    form.show();
    auto* palette = form.findChild<TAlgorithmPalette*>();
    ASSERT_NE(palette, nullptr);
    palette->ScanAlgorithmPlugins(plugins.Folder(), &factory);
    ASSERT_NE(palette->ButtonOf(501), nullptr);
    // With no view open nothing happens.
    QTest::mouseClick(palette->ButtonOf(501), Qt::LeftButton);
    auto* view = new FakeView;
    TKorvaneMainFormProbe{form}.AddView(view);
    QTest::mouseClick(palette->ButtonOf(501), Qt::LeftButton);
    ASSERT_EQ(view->CountOf(WM_INSERTALGORITHM), 1);
    EXPECT_EQ(view->Messages.back().WParam, 501);

    // A drag that nothing accepts inserts once; one a tree accepts does not.
    for (const Qt::DropAction answer : {Qt::IgnoreAction, Qt::MoveAction}) {
        // Replaces the drag loop with one that returns a fixed drop result without running a real
        // drag. The previous runner is restored at the end of each round.
        const TDragRunner previous = kvSetDragRunner([answer](QWidget*, QMimeData*) { return answer; });
        QToolButton* button = palette->ButtonOf(501);
        // The press at (5,5) and the move to (5,40) are 35 pixels apart, beyond the drag distance,
        // so the release ends a drag, not a click.
        QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 40), button->mapToGlobal(QPointF(5, 40)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(button, &move);
        QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 40));
        kvSetDragRunner(previous);
    }
    // One insert from the plain click and one from the ignored drag; the drag answered with
    // MoveAction adds none.
    EXPECT_EQ(view->CountOf(WM_INSERTALGORITHM), 2);
}

namespace {

// A left press on the button, a move by `moved` with the button held, and
// the release there, as the window system delivers them.
void pressMoveRelease(QToolButton* button, const QPoint& moved)
{
    // Starting from the centre keeps the press inside the button for every offset in the cases
    // below.
    const QPoint from = button->rect().center();
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, from);
    const QPointF to(from + moved);
    QMouseEvent move(QEvent::MouseMove, to, button->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &move);
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, from + moved);
}

}  // namespace

TEST(Palette, APressMovedTwentyPixelsDragsTheIdAndOnlyAnUnacceptedDragInserts)
{
    PluginFolder plugins;
    plugins.Add(KV_FAKE_ALGORITHMS, "FoxtrotAlgos", "Canon|General|601");
    RegisteringFactory factory;
    QList<int> inserted;
    TAlgorithmPalette palette(nullptr, [&inserted](int id) { inserted << id; });
    palette.ScanAlgorithmPlugins(plugins.Folder(), &factory);
    QToolButton* button = palette.ButtonOf(601);
    ASSERT_NE(button, nullptr);
    palette.show();

    QList<QByteArray> dragged;
    Qt::DropAction answer = Qt::IgnoreAction;
    // The answer is captured by reference, so the value set at the start of each case is the one
    // the drag returns.
    const TDragRunner previous = kvSetDragRunner([&](QWidget*, QMimeData* data) {
        // Records the payload under the algorithm-id MIME type; for button 601 it is the ASCII
        // text "601".
        dragged << data->data(QString::fromLatin1(kAlgorithmIdMimeType));
        return answer;
    });
    // Offsets of 19 pixels, along either axis, stay a click. 20 or more start a drag, and only a
    // drag that nothing accepts falls back to inserting.
    struct Case {
        const char* name;
        QPoint moved;
        Qt::DropAction acceptor;
        int drags, inserts;
    } cases[] = {
        {"moved 19 pixels: a click", QPoint(19, 0), Qt::IgnoreAction, 0, 1},
        {"moved 19 pixels up: a click", QPoint(0, -19), Qt::IgnoreAction, 0, 1},
        {"moved 20 pixels, nothing accepts", QPoint(0, 20), Qt::IgnoreAction, 1, 1},
        {"moved 25 pixels onto a tree", QPoint(-25, 3), Qt::CopyAction, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dragged.clear();
        inserted.clear();
        answer = c.acceptor;
        pressMoveRelease(button, c.moved);
        EXPECT_EQ(dragged.size(), c.drags);
        EXPECT_EQ(inserted.size(), c.inserts);
        if (c.drags)
            EXPECT_EQ(dragged.value(0), QByteArray("601"));
        if (c.inserts)
            EXPECT_EQ(inserted.value(0), 601);
    }
    kvSetDragRunner(previous);
}

TEST(Palette, AMissingPictureShowsTheListsFirstAndTheListIsClearedAtClose)
{
    // The picture module comes first in the scan, so the list's first
    // picture is its IMAGE0; the fake module after it has no pictures.
    PluginFolder plugins;
    // PictureScan is copied without PluginFolder::Add because it is a real module that needs no
    // algorithm list in the environment.
    ASSERT_TRUE(QFile::copy(QStringLiteral(KV_BIN_DIR "/Plugins/PictureScan.so"),
                            QDir(plugins.Folder()).filePath(QStringLiteral("PictureScan.so"))));
    plugins.Add(KV_FAKE_ALGORITHMS, "ZuluAlgos", "Plain|General|701");
    RegisteringFactory factory;
    TAlgorithmPalette palette(nullptr, [](int) {});
    palette.ScanAlgorithmPlugins(plugins.Folder(), &factory);
    // All three pictures in the list come from PictureScan, because the fake module adds none.
    ASSERT_EQ(palette.Images().size(), 3);
    QToolButton* plain = palette.ButtonOf(701);
    ASSERT_NE(plain, nullptr);
    // A button with no picture of its own shows the first image in the list; the comparison is
    // done on 24x24 renderings.
    EXPECT_EQ(plain->icon().pixmap(24, 24).toImage(), QIcon(palette.Images()[0]).pixmap(24, 24).toImage());
    // After ClearImages the list is empty, so no image from this scan stays behind.
    palette.ClearImages();
    EXPECT_TRUE(palette.Images().isEmpty());
}

TEST(Palette, ATabOfFortyButtonsInANarrowWindowScrollsToItsLastButton)
{
    PluginFolder plugins;
    QStringList forty;
    // Ids 800 to 839: the first button is 800 and the last is 839.
    for (int i = 0; i < 40; ++i)
        forty << QStringLiteral("A%1|General|%2").arg(i).arg(800 + i);
    plugins.Add(KV_FAKE_ALGORITHMS, "GolfAlgos", forty.join(';').toLatin1().constData());
    RegisteringFactory factory;
    TAlgorithmPalette palette(nullptr, [](int) {});
    palette.ScanAlgorithmPlugins(plugins.Folder(), &factory);
    // At 300 pixels wide, forty buttons cannot all fit on one tab, so the scroller must show its
    // scroll buttons.
    palette.resize(300, 70);
    palette.show();
    // Lets the resize and show be laid out before the geometry is checked.
    QCoreApplication::processEvents();
    auto* scroller = qobject_cast<TPageScroller*>(palette.widget(0));
    ASSERT_NE(scroller, nullptr);
    QToolButton* last = palette.ButtonOf(839);
    ASSERT_NE(last, nullptr);
    ASSERT_FALSE(scroller->ShowsWhole(last));
    QToolButton* forward = scroller->ScrollButton(true);
    ASSERT_TRUE(forward->isVisible());
    EXPECT_EQ(forward->width(), 14);
    EXPECT_FALSE(scroller->ScrollButton(false)->isEnabled()) << "at the start nothing lies before";
    // Clicks forward until the last button is fully visible, capped at 60 clicks so a scroller
    // that never gets there fails instead of hanging.
    for (int i = 0; i < 60 && !scroller->ShowsWhole(last); ++i)
        QTest::mouseClick(forward, Qt::LeftButton);
    EXPECT_TRUE(scroller->ShowsWhole(last));
    // At the end the forward button is disabled, and the first button has scrolled out of view.
    EXPECT_FALSE(forward->isEnabled());
    EXPECT_FALSE(scroller->ShowsWhole(palette.ButtonOf(800)));

    // A wide window shows every button and no scroll buttons.
    palette.resize(1400, 70);
    // At 1400 pixels all forty fit, so the forward button hides again.
    QCoreApplication::processEvents();
    EXPECT_FALSE(scroller->ScrollButton(true)->isVisible());
}

// The palette starts right of the time fields and ends 10 pixels short of
// the window's right edge, whatever the window's width.
TEST(Palette, ItsWidthFollowsTheWindow)
{
    TKorvaneMainForm form(nullptr, QString());
    form.show();
    auto* palette = form.findChild<TAlgorithmPalette*>();
    auto* end = form.findChild<QLineEdit*>(QStringLiteral("txtEnd"));
    ASSERT_TRUE(palette && end);
    // The widths shrink and then grow, so the palette is checked following the window both ways.
    for (int width : {1000, 700, 1300}) {
        form.resize(width, 500);
        QCoreApplication::processEvents();
        const int left = palette->mapTo(&form, QPoint(0, 0)).x();
        EXPECT_GT(left, end->mapTo(&form, QPoint(end->width(), 0)).x()) << width;
        // For example, a 1000-pixel window with the palette starting at x = 600 should give it a
        // width of 390.
        EXPECT_EQ(palette->width(), form.width() - left - 10) << width;
        EXPECT_GT(palette->height(), 50) << width;
    }
}
