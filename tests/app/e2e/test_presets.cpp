// The view's preset commands in the program with the real libraries of the
// build's program folder and a private data folder: "Save Preset..." on a
// track stores its state block under its name and kind, "Load Preset..." on
// another track lists that kind's entries and gives it the block's settings
// and the name while the track keeps its own instrument, and on the
// composition, which has none, the message shows and no window.
#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QMenu>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTableView>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "abstriodevice.h"
#include "abstrmusicobject.h"
#include "abstrparameters.h"
#include "app/programworld.h"
#include "scriptedsink.h"

namespace {

struct Row {
    QString Name;
    int TypeID = 0;
    QByteArray Data;
};

// The rows of the preset table, read beside the program.
std::vector<Row> presetRows()
{
    std::vector<Row> rows;
    const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/KVPresets.mdb";
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("presets-side"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("SELECT Name, TypeID, PresetData FROM tblPresetData ORDER BY ID"));
            while (q.next())
                rows.push_back({q.value(0).toString(), q.value(1).toInt(), q.value(2).toByteArray()});
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("presets-side"));
    return rows;
}

QByteArray stateBlock(TAbstrParameters* parms)
{
    unsigned char* buffer = nullptr;
    const int size = parms->SaveToStream(&buffer, 0);
    QByteArray block(reinterpret_cast<const char*>(buffer), buffer ? size : 0);
    delete[] buffer;
    return block;
}

QByteArray instrumentRecord(TAbstrParameters* parms)
{
    TAbstrInstrument* instrument = parms->GetInstrument();
    if (!instrument)
        return {};
    char* raw = nullptr;
    const int size = instrument->SaveToStream(&raw);
    QByteArray record(raw, raw ? size : 0);
    delete[] raw;
    return record;
}

class ProgramPresets : public ProgramWorld<ScriptedSink> {
protected:
    void SetUp() override
    {
        ProgramWorld::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ShowProgram();
        if (HasFatalFailure())
            return;
        Tree = View->findChild<QTreeWidget*>();
        ASSERT_NE(Tree, nullptr);
    }

    QTreeWidgetItem* Item(const QString& text) { return rowNamed(Tree, text); }

    // A right click on the row, as the window system delivers it, and the
    // command of the popup that comes up.
    void Command(QTreeWidgetItem* row, const char* caption)
    {
        ASSERT_NE(row, nullptr);
        QMenu* shown = rightClickRow(View, row);
        ASSERT_NE(shown, nullptr) << caption;
        QAction* command = itemOf(shown, QLatin1String(caption));
        ASSERT_NE(command, nullptr) << caption;
        ASSERT_TRUE(command->isVisible() && command->isEnabled()) << caption;
        shown->hide();
        command->trigger();
        QCoreApplication::processEvents();
    }

    TAbstrParameters* Parameters(const char* name)
    {
        std::vector<TAbstrMusicObject*> nodes;
        View->GetRootObject()->CollectObjects(nodes);
        for (TAbstrMusicObject* node : nodes)
            if (node->GetName() == QLatin1String(name))
                return node->GetParameters();
        return nullptr;
    }

    QTreeWidget* Tree = nullptr;
};

TEST_F(ProgramPresets, ATracksPresetIsSavedAndLoadedIntoAnotherTrack)
{
    TAbstrParameters* track1 = Parameters("Track 1");
    TAbstrParameters* track2 = Parameters("Track 2");
    ASSERT_NE(track1, nullptr);
    ASSERT_NE(track2, nullptr);
    // Track 1 made unlike the new Track 2, so the load shows.
    track1->SetAttributeValue(QStringLiteral("SeedValue"), 4242);
    const QByteArray block = stateBlock(track1);
    ASSERT_FALSE(block.isEmpty());
    ASSERT_NE(stateBlock(track2), block);

    Sink.Script = [](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Korvane Presets Repository"));
        dialog->accept();
    };
    Command(Item(QStringLiteral("Track 1")), "Save Preset...");
    ASSERT_EQ(Sink.Dialogs.size(), 1);
    const std::vector<Row> rows = presetRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Name, QStringLiteral("Track 1"));
    EXPECT_EQ(rows[0].TypeID, 0x4B415254);
    EXPECT_EQ(rows[0].Data, block);

    QStringList listed;
    Sink.Script = [&](QDialog* dialog) {
        auto* list = dialog->findChild<QTableView*>();
        ASSERT_NE(list, nullptr);
        for (int row = 0; row < list->model()->rowCount(); ++row)
            listed << list->model()->index(row, 1).data().toString();
        dialog->accept();
    };
    const QByteArray ownInstrument = instrumentRecord(track2);
    ASSERT_NE(instrumentRecord(track1), ownInstrument) << "the tracks play on channels of their own";
    Command(Item(QStringLiteral("Track 2")), "Load Preset...");
    EXPECT_EQ(listed, QStringList{QStringLiteral("Track 1")});
    // The settings are the preset's; the instrument, its channel among them,
    // stays Track 2's own.
    EXPECT_EQ(instrumentRecord(track2), ownInstrument);
    EXPECT_EQ(track2->GetInstrument()->GetAttributeValue(QStringLiteral("Channel"), -1), 1);
    track1->GetInstrument()->LoadFromStream(reinterpret_cast<const unsigned char*>(ownInstrument.constData()),
                                            int(ownInstrument.size()));
    EXPECT_EQ(stateBlock(track2), stateBlock(track1));
    EXPECT_EQ(track2->GetOwner()->GetName(), QStringLiteral("Track 1"));
    EXPECT_EQ(Tree->findItems(QStringLiteral("Track 1"), Qt::MatchExactly | Qt::MatchRecursive).size(), 2);
    EXPECT_TRUE(Sink.Messages.isEmpty()) << Sink.Messages.join(" | ").toStdString();
}

TEST_F(ProgramPresets, TheCompositionHasNoPresetsToLoad)
{
    Command(Tree->topLevelItem(0), "Load Preset...");
    EXPECT_TRUE(Sink.Dialogs.isEmpty());
    EXPECT_EQ(Sink.Beeps, 1);
    EXPECT_EQ(Sink.Messages, QStringList{QStringLiteral("NO saved DATA PRESETS exist for this component.")});
}

}  // namespace
