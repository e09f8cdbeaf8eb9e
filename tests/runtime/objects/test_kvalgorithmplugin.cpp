// The algorithm plug-in shell over tables of its own (one and several
// algorithms, a constructor that throws) and the editor forms' shared
// commands "Ok", "Help" and "About".
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <memory>
#include <stdexcept>

#include "fakecompengine.h"
#include "fakefactory.h"
#include "kvalgoform.h"
#include "kvalgoparameters.h"
#include "kvalgorithmplugin.h"
#include "kvmessages.h"
#include "qtenvironment.h"
#include "typeid.h"

namespace {

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_kvalgorithmplugin"));

class PlainAlgo : public TKVAlgoParameters {
public:
    // Only forwards the factory, id and flags, so the shell's creation can be checked with no
    // behaviour of its own.
    PlainAlgo(TAbstrFactory* factory, int id, int flags) : TKVAlgoParameters(factory, id, flags) {}
};

class ThrowingAlgo : public TKVAlgoParameters {
public:
    ThrowingAlgo(TAbstrFactory* factory, int id, int flags) : TKVAlgoParameters(factory, id, flags)
    {
        // Throws during construction, so the shell's creation path must turn a failing constructor
        // into a null result.
        throw std::runtime_error("no resources");
    }
};

// kvTypeId is constexpr, so these ids can fill the constant tables below.
constexpr int kOne = kvTypeId("One_");
constexpr int kTwo = kvTypeId("Two_");
constexpr int kThree = kvTypeId("Thr_");

// The third entry has an empty name, and the shell must report it as "".
const kvplugin::TAlgorithmEntry kThreeAlgorithms[] = {{kOne, "First"}, {kTwo, "Second"}, {kThree, ""}};
// Past the last entry this library answers 0 and empty strings even though its policy is OwnID, as
// the cases below expect.
const kvplugin::TAlgorithmLibrary kMulti{kThreeAlgorithms, 3, "Tab", 0x002B0020, "Help\\x.chm::/x.htm",
                                         kvplugin::TIDPastLast::OwnID};
const kvplugin::TAlgorithmEntry kOneAlgorithm[] = {{kOne, "Only"}};
// The same single-entry table under two past-last policies: Zero answers 0 out of range, OwnID
// answers its only id.
const kvplugin::TAlgorithmLibrary kSingleZero{kOneAlgorithm, 1, "Arrange", 0x00130020, "Help\\x.chm::/y.htm",
                                              kvplugin::TIDPastLast::Zero};
const kvplugin::TAlgorithmLibrary kSingleOwn{kOneAlgorithm, 1, "Arrange", 0x00130020, "Help\\x.chm::/y.htm",
                                             kvplugin::TIDPastLast::OwnID};

class HelpFactory : public FakeFactory {
public:
    QList<int> Help;
    // Records each id it is asked to show help for and reports success.
    int ShowHelp(int id) override
    {
        Help << id;
        return 1;
    }
};

struct ShellWorld : ::testing::Test {
    FakeCompositionEngine Engine;
    HelpFactory Factory;
    KVRecordingSink Sink;
    // Holds the sink that was installed before SetUp, so TearDown can put it back.
    KVMessageSink* Before = nullptr;
    void SetUp() override
    {
        Factory.Engine = &Engine;
        TKVParameters::d_factory = &Factory;
        Before = kvSetMessageSink(&Sink);
    }
    void TearDown() override
    {
        kvSetMessageSink(Before);
        TKVParameters::d_factory = nullptr;
    }
};

}  // namespace

TEST_F(ShellWorld, IndexesAnswerIdsNamesAndTabsAndNothingPastTheLast)
{
    struct Case {
        const char* name;
        const kvplugin::TAlgorithmLibrary& library;
        int index;
        int id;
        const char* algorithm;
        const char* menu;
    };
    const Case cases[] = {
        {"multi first", kMulti, 0, kOne, "First", "Tab"},
        {"multi second", kMulti, 1, kTwo, "Second", "Tab"},
        {"multi empty name", kMulti, 2, kThree, "", "Tab"},
        {"multi past the last", kMulti, 3, 0, "", ""},
        {"multi before the first", kMulti, -1, 0, "", ""},
        {"single", kSingleZero, 0, kOne, "Only", "Arrange"},
        {"single answering 0 past", kSingleZero, 1, 0, "", ""},
        {"single answering its id past", kSingleOwn, 7, kOne, "", ""},
        {"single answering its id before", kSingleOwn, -1, kOne, "", ""},
    };
    // Each case checks the id, the algorithm name and the menu name at the same index.
    for (const Case& c : cases) {
        EXPECT_EQ(kvplugin::AlgorithmID(c.library, c.index), c.id) << c.name;
        EXPECT_STREQ(kvplugin::AlgorithmName(c.library, c.index), c.algorithm) << c.name;
        EXPECT_STREQ(kvplugin::AlgorithmMenu(c.library, c.index), c.menu) << c.name;
    }
}

TEST_F(ShellWorld, CreatesTheNamedObjectOfAnOfferedIdOnly)
{
    std::unique_ptr<TAbstrAlgoParameters> made(kvplugin::CreateAlgorithmOf<PlainAlgo>(kMulti, &Factory, kTwo));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetName(), QStringLiteral("Second"));
    EXPECT_EQ(made->GetParmTypeID(), kTwo);
    // The flags come from the library, not from the entry.
    EXPECT_EQ(made->GetParmTypeFlags(), 0x002B0020);
    EXPECT_EQ(kvplugin::CreateAlgorithmOf<PlainAlgo>(kMulti, &Factory, kvTypeId("MIFS")), nullptr);
    // A constructor that throws yields nullptr instead of passing the exception on.
    EXPECT_EQ(kvplugin::CreateAlgorithmOf<ThrowingAlgo>(kMulti, &Factory, kOne), nullptr);
}

TEST_F(ShellWorld, OkAppliesThenClosesHelpAsksTheFactoryAboutTellsTheSink)
{
    PlainAlgo algo(&Factory, kTwo, 0x20);
    QWidget form;
    int applied = 0;
    // The callback checks that the form is still visible when it runs: Ok applies first, then
    // hides the form.
    QPushButton* ok = kvplugin::AddOkButton(&form, [&] {
        EXPECT_TRUE(form.isVisible());
        ++applied;
    });
    QMenu menu;
    kvplugin::AddHelpAndAbout(&menu, &algo, QStringLiteral("PictureScan v3.0"));
    form.show();
    // Waits until the form is shown on screen so the click reaches the button and the visibility
    // checks mean something.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(ok->text(), QStringLiteral("Ok"));
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(applied, 1);
    EXPECT_FALSE(form.isVisible());

    const QList<QAction*> items = menu.actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Help"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("About"));
    items[0]->trigger();
    // Help passes the algorithm's own type id to the factory.
    EXPECT_EQ(Factory.Help, QList<int>{kTwo});
    items[1]->trigger();
    // About routes its text through the message sink installed in SetUp.
    EXPECT_EQ(Sink.Messages, QStringList{QStringLiteral("PictureScan v3.0")});
}

TEST_F(ShellWorld, TheCommandsFormIsCaptionedWithTheAlgorithmsName)
{
    PlainAlgo algo(&Factory, kOne, 0x20);
    algo.SetName(QStringLiteral("Free-Form Picture Scan"));
    // The form is found by object name, so the Ok button and the About action must carry these
    // names.
    std::unique_ptr<QWidget> form(kvplugin::NewCommandsForm(&algo, QStringLiteral("About text")));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Free-Form Picture Scan"));
    ASSERT_TRUE(form->findChild<QPushButton*>(QStringLiteral("OkButton")));
    EXPECT_TRUE(form->findChild<QAction*>(QStringLiteral("AboutItem")));
}
