/*
 * Fixture steps and helpers for the factory tests. SetUp points the message sink at Sink and then
 * builds a factory on the test program folder, and TearDown undoes both in reverse order. Layout
 * makes private program folders from copies of test files. Make builds nodes of a kind, and
 * LiveCount and HelpCount call counters that a kind's module exports, through ModuleProc.
 */
#include "factoryworld.h"

#include <QDir>
#include <QFile>

#include "musiccontainer.h"
#include "programfactory.h"
#include "qtenvironment.h"

namespace {

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_factory", true));

}  // namespace

void FactoryTest::SetUp()
{
    // Sink goes in before the factory is built, so messages raised while modules load reach it.
    // The previous sink is kept for TearDown.
    OldSink = kvSetMessageSink(&Sink);
    BuildFactory();
}

void FactoryTest::BuildFactory(const QString& folder)
{
    DropFactory();
    Factory = NewProgramFactory(folder);
}

void FactoryTest::DropFactory() { FreeProgramFactory(Factory); }

void FactoryTest::TearDown()
{
    // The factory is dropped while Sink is still installed, so anything reported as it is freed is
    // still recorded.
    DropFactory();
    kvSetMessageSink(OldSink);
}

QString FactoryTest::Layout(const QStringList& files)
{
    // Each call gets a new folder. Folders keeps it alive for the whole test, so a factory built
    // on the returned path can still read it.
    Folders.push_back(std::make_unique<QTemporaryDir>());
    const QString root = Folders.back()->path();
    for (const QString& file : files) {
        const QString target = root + QLatin1Char('/') + file;
        QDir().mkpath(QFileInfo(target).path());
        // Sub-paths are kept: "Plugins/A.so" lands at root/Plugins/A.so once mkpath has made
        // root/Plugins. A failed copy is reported with its file name, and the loop goes on.
        EXPECT_TRUE(QFile::copy(QString::fromUtf8(TF_PROGRAM) + QLatin1Char('/') + file, target)) << qPrintable(file);
    }
    return root;
}

TAbstrMusicObject* FactoryTest::Make(int kind, const char* name)
{
    TAbstrMusicObject* node = NewNodeOfKind(*Factory, kind);
    if (name)
        node->SetName(QString::fromLatin1(name));
    return node;
}

void* FactoryTest::ModuleProc(int kind, const char* name) { return KindModuleProc(*Factory, kind, name); }

int FactoryTest::LiveCount(int kind)
{
    auto count = reinterpret_cast<int (*)()>(ModuleProc(kind, "TfLiveCount"));
    // -1 means the module gave no such procedure, which is different from a real count of 0.
    return count ? count() : -1;
}

int FactoryTest::HelpCount(int kind)
{
    auto count = reinterpret_cast<int (*)()>(ModuleProc(kind, "TfHelpCount"));
    return count ? count() : -1;
}

QStringList ChildNames(TAbstrMusicObject* node)
{
    QStringList names;
    auto* container = dynamic_cast<TMusicContainer*>(node);
    // A node that is not a container gives an empty list.
    for (int i = 0; container && i < container->GetChildCount(); ++i)
        names << container->GetChild(i)->GetName();
    return names;
}

int SignalsOf(TAbstrMusicObject* node)
{
    QVariant value;
    // -1 means there is no node or no parameter object. A missing attribute instead yields 0 from
    // the empty QVariant.
    if (!node || !node->GetParameters())
        return -1;
    node->GetParameters()->GetAttributeValue(QStringLiteral("Signals"), value);
    return value.toInt();
}

QString AlgorithmModule() { return QString::fromUtf8(TF_PROGRAM) + QStringLiteral("/Plugins/TfAlgos.so"); }
