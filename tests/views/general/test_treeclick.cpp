// Rows chosen with the mouse, as a user chooses them: a press on the tree makes
// a row current before Qt selects it, and the view must still act on the
// clicked row's object at once, as it does when a row is chosen with the keys.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "helplink.h"
#include "rowclicks.h"
#include "viewfixture.h"

namespace {

class ClickedRow : public ViewFixture {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        Factory.DB = &DB;
        Algo = new FakeObject(QStringLiteral("algo"), false, AlgoParms = new EventParms);
        Root->Add(Algo);
        NoteParms = new EventParms;
        NoteParms->Flags = obfNoteTrack;
        NoteParms->TypeID = 0x544F4E54;
        NoteParms->Instrument = new FakeInstrument(0);
        Notes = new FakeObject(QStringLiteral("notes"), false, NoteParms);
        Root->Add(Notes);
        Open();
    }
    void Click(TAbstrMusicObject* obj) { clickRow(Probe().Tree(), Probe().Row(obj)); }
    FakeDB DB;
    FakeObject* Algo = nullptr;
    EventParms* AlgoParms = nullptr;
    FakeObject* Notes = nullptr;
    EventParms* NoteParms = nullptr;
};

TEST_F(ClickedRow, ThePopupFollowsTheClickedTrack)
{
    ASSERT_EQ(Form->GetSelectedObject(), Root);
    QMenu* menu = rightClickRow(Form, Probe().Row(Notes));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(menu, Probe().PropertiesMenu());
    EXPECT_EQ(Form->GetSelectedObject(), Notes);
    EXPECT_EQ(Probe().CurrentObject(), Notes);
    struct Case {
        const char* caption;
        bool enabled;
    } cases[] = {
        {"Properties...", true},
        {"Instrument...", true},
        {"Position", true},
        {"Load Preset...", true},
    };
    for (const Case& c : cases) {
        QAction* item = itemOf(menu, QString::fromLatin1(c.caption));
        ASSERT_NE(item, nullptr) << c.caption;
        EXPECT_EQ(item->isEnabled(), c.enabled) << c.caption;
    }
    menu->close();
}

TEST_F(ClickedRow, CommandsActOnTheClickedRow)
{
    Click(Notes);
    EXPECT_EQ(Probe().CurrentObject(), Notes);

    struct Case {
        const char* caption;
        std::function<bool()> actedOnNotes;
    } cases[] = {
        {"Properties...", [&] { return NoteParms->EditorShown == 1 && Root->Parms->EditorShown == 0; }},
        {"Instrument...",
         [&] { return static_cast<FakeInstrument*>(NoteParms->Instrument)->EditorShown == 1; }},
        {"Help...", [&] { return Factory.HelpShown == NoteParms->TypeID; }},
        {"Load Preset...", [&] { return Notes->Name == QStringLiteral("Piano Left Hand"); }},
    };
    DB.PresetName = QStringLiteral("Piano Left Hand");
    DB.PresetData = QByteArray("\x07", 1);
    for (const Case& c : cases) {
        QAction* item = Probe().MenuItem(QString::fromLatin1(c.caption));
        ASSERT_NE(item, nullptr) << c.caption;
        item->trigger();
        EXPECT_TRUE(c.actedOnNotes()) << c.caption;
    }
    EXPECT_EQ(NoteParms->State, DB.PresetData);
    EXPECT_TRUE(Root->Parms->State.isEmpty());
}

// "Help..." on a row whose kind has no topic, or with no row chosen, shows
// the view's own page; a kind with a topic shows only its own.
TEST_F(ClickedRow, WithoutAKindsTopicHelpShowsTheViewsOwnPage)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("Help/Korvane5")));
    const QString page = root.filePath(QStringLiteral("Help/Korvane5/General_Editor.htm"));
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QStringList opened;
    KVHelpSetOpener([&](const QString& shown) {
        opened << shown;
        return true;
    });
    KVHelpSetProgramFolder(root.path());
    Click(Notes);
    Probe().MenuItem(QStringLiteral("Help..."))->trigger();
    EXPECT_TRUE(opened.isEmpty()) << "the track's own topic";
    Factory.HelpAnswer = 0;
    Probe().MenuItem(QStringLiteral("Help..."))->trigger();
    EXPECT_EQ(opened, QStringList{QDir::cleanPath(page)});
    KVHelpSetProgramFolder(QString());
    KVHelpSetOpener(nullptr);
}

TEST_F(ClickedRow, ADragOnAClickedNoteTrackMakesNoNote)
{
    // The algorithm's row first, where a drag does make an event.
    Click(Algo);
    ASSERT_TRUE(Probe().EventEditing());
    const int y = Probe().RowRect(Notes).top() + 10;
    Click(Notes);
    EXPECT_FALSE(Probe().EventEditing());
    QWidget* timeLine = Probe().TimeLine();
    QTest::mousePress(timeLine, Qt::LeftButton, Qt::NoModifier, QPoint(0, y));
    QTest::mouseMove(timeLine, QPoint(25, y));
    QTest::mouseRelease(timeLine, Qt::LeftButton, Qt::NoModifier, QPoint(25, y));
    EXPECT_TRUE(NoteParms->Events.empty());
    EXPECT_TRUE(AlgoParms->Events.empty());
    EXPECT_EQ(Form->GetSelectedObject(), Notes);
}

}  // namespace
