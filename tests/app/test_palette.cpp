// The palette's scan of the "Plugins" folder: one button per algorithm on
// the tab of its group (case counts), registration with the factory, the
// libraries closed again; a click inserts into the active view, another
// button shows help.
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "mainformprobe.h"
#include "palette.h"

namespace {

class RegisteringFactory : public FakeFactory {
public:
    QStringList Registered;
    QList<int> Help;
    void RegisterComponent(int id, int flags, const char* file, TModuleHandle module) override
    {
        Registered << QStringLiteral("%1 %2 %3 %4")
                          .arg(id)
                          .arg(flags, 0, 16)
                          .arg(QFileInfo(QString::fromLocal8Bit(file)).fileName())
                          .arg(module ? "module" : "0");
    }
    int ShowHelp(int id) override
    {
        Help << id;
        return 1;
    }
};

// The buttons of each tab, as "tab: id id ...".
QStringList layout(const TAlgorithmPalette& palette)
{
    QStringList result;
    for (int i = 0; i < palette.count(); ++i) {
        QStringList ids;
        for (QToolButton* button : palette.widget(i)->findChildren<QToolButton*>())
            if (button->property("kvUniqueID").isValid())
                ids << button->property("kvUniqueID").toString();
        result << palette.tabText(i) + QStringLiteral(":") + (ids.isEmpty() ? QString() : QStringLiteral(" ") + ids.join(' '));
    }
    return result;
}

struct PluginFolder {
    QTemporaryDir Dir;
    QString Folder() const { return QDir(Dir.path()).filePath(QStringLiteral("Plugins")); }
    PluginFolder() { QDir(Dir.path()).mkpath(QStringLiteral("Plugins")); }
    void Add(const char* source, const char* name, const char* algorithms)
    {
        const QString file = QDir(Folder()).filePath(QString::fromLatin1(name) + QStringLiteral(".so"));
        QFile::copy(QString::fromLatin1(source), file);
        qputenv(QByteArray("KVFAKE_ALGOS_") + name, algorithms);
    }
    QString Path(const char* name) const { return QDir(Folder()).filePath(QString::fromLatin1(name) + ".so"); }
};

}  // namespace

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
    EXPECT_EQ(palette.tabToolTip(1), QStringLiteral("Patterns Compositional Algorithms"));
    EXPECT_EQ(factory.Registered, (QStringList{"101 20 AlphaAlgos.so 0", "102 20 AlphaAlgos.so 0",
                                               "201 20 BetaAlgos.so 0", "202 20 BetaAlgos.so 0",
                                               "203 20 BetaAlgos.so 0"}));
    EXPECT_EQ(palette.ButtonOf(201)->toolTip(), QStringLiteral("Meter"));
    // The factory opens the libraries again when it needs them.
    for (const char* name : {"AlphaAlgos", "BetaAlgos", "CharlieAlgos"})
        EXPECT_EQ(dlopen(QFile::encodeName(plugins.Path(name)).constData(), RTLD_NOW | RTLD_NOLOAD), nullptr) << name;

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
    const int ids[] = {0x5346494D, 0x4452514D, 0x73666941, 0x64727141, 0x65726641};
    QStringList general;
    for (int id : ids) {
        QToolButton* button = palette.ButtonOf(id);
        ASSERT_TRUE(button) << id;
        EXPECT_FALSE(button->icon().isNull()) << id;
        EXPECT_EQ(palette.tabText(palette.indexOf(button->parentWidget())), QStringLiteral("General")) << id;
        general << QString::number(id);
    }
    // Other modules of the build may have their buttons on the same tab.
    QStringList shown = layout(palette).constFirst().section(QLatin1Char(':'), 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    shown.removeIf([&general](const QString& id) { return !general.contains(id); });
    EXPECT_EQ(shown, general) << qPrintable(layout(palette).join('|'));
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
}
