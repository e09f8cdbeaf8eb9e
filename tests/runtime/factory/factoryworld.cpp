#include "factoryworld.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QStandardPaths>
#include <set>

#include "absmusicform.h"
#include "factorysetupfrm.h"
#include "kvfactry.h"
#include "kvparameters.h"
#include "musiccontainer.h"
#include "newobfrm.h"

namespace {

// The dialogs and views need a widget application; one for the whole run.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "test_factory";
        static char* argv[] = {name, nullptr};
        QStandardPaths::setTestModeEnabled(true);
        App = new QApplication(argc, argv);
    }
    void TearDown() override { delete App; }

private:
    QApplication* App = nullptr;
};

::testing::Environment* const qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Deletes every tree that an open view still shows (a new composition
// belongs to its views).
void deleteShownTrees()
{
    std::set<TAbstrMusicObject*> roots;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* view = dynamic_cast<TAbstrMusicForm*>(widget))
            if (TAbstrMusicObject* root = view->GetRootObject())
                roots.insert(RootOf(root));
    for (TAbstrMusicObject* root : roots)
        delete root;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

int ScriptedSink::ExecModal(QDialog* dialog)
{
    Dialogs << dialog;
    if (!Script)
        return ModalResult;
    dialog->setResult(0);
    Script(dialog);
    return dialog->result();
}

void FactoryTest::SetUp()
{
    OldSink = kvSetMessageSink(&Sink);
    BuildFactory();
}

void FactoryTest::BuildFactory(const QString& folder)
{
    DropFactory();
    KVSetProgramFolder(folder);
    Factory = std::make_unique<TFactory>(nullptr, nullptr);
    // Parameter objects reach the factory through this pointer.
    TKVParameters::d_factory = Factory.get();
}

void FactoryTest::DropFactory()
{
    deleteShownTrees();
    if (Factory) {
        // The forms belong to the application in the program; a test frees
        // them with the factory it built.
        delete Factory->GetNewObjectForm();
        delete Factory->GetSetUpForm();
        Factory.reset();
    }
    TKVParameters::d_factory = nullptr;
}

void FactoryTest::TearDown()
{
    DropFactory();
    kvSetMessageSink(OldSink);
}

QString FactoryTest::Layout(const QStringList& files)
{
    Folders.push_back(std::make_unique<QTemporaryDir>());
    const QString root = Folders.back()->path();
    for (const QString& file : files) {
        const QString target = root + QLatin1Char('/') + file;
        QDir().mkpath(QFileInfo(target).path());
        EXPECT_TRUE(QFile::copy(QString::fromUtf8(TF_PROGRAM) + QLatin1Char('/') + file, target)) << qPrintable(file);
    }
    return root;
}

TAbstrMusicObject* FactoryTest::Make(int kind, const char* name)
{
    TRegistrationInfo* entry = Factory->FindRegistration(kind);
    const bool container = entry && (entry->ObjectFlags & obfContainer);
    TAbstrMusicObject* node = Factory->NewMusicObjectOfKind(container ? 1 : 0);
    Factory->CreateParameters(kind, node);
    if (name)
        node->SetName(QString::fromLatin1(name));
    return node;
}

void* FactoryTest::ModuleProc(int kind, const char* name)
{
    TRegistrationInfo* entry = Factory->FindRegistration(kind);
    if (!entry || !entry->Module)
        return nullptr;
    return reinterpret_cast<void*>(entry->Module->resolve(name));
}

int FactoryTest::LiveCount(int kind)
{
    auto count = reinterpret_cast<int (*)()>(ModuleProc(kind, "TfLiveCount"));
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
    for (int i = 0; container && i < container->GetChildCount(); ++i)
        names << container->GetChild(i)->GetName();
    return names;
}

int SignalsOf(TAbstrMusicObject* node)
{
    QVariant value;
    if (!node || !node->GetParameters())
        return -1;
    node->GetParameters()->GetAttributeValue(QStringLiteral("Signals"), value);
    return value.toInt();
}

QString AlgorithmModule() { return QString::fromUtf8(TF_PROGRAM) + QStringLiteral("/Plugins/TfAlgos.so"); }
