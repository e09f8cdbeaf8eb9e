// The preset and pattern repositories through the connection's operations,
// their windows driven as a user does: saving a new entry and keeping or
// dropping it, loading an entry of the kind, kinds kept apart, and the
// message when a kind has nothing stored.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "adopresets.h"
#include "databasetest.h"
#include "typeid.h"

#include <sys/stat.h>

namespace {

// Kind given to every entry the tests save, store and look up; kOther is a second kind whose
// entries must never be listed when kTrack is asked for.
const int kTrack = 0x4B415254;  // "TRAK"
const int kOther = 0x52484F54;  // "THOR"

// One row per repository, so each test runs the same steps against both tables; save and load
// adapt the two connection methods to one signature, since SavePreset takes the name first and
// SavePattern takes the kind first.
struct Repository {
    const char* name;
    TDataFile file;
    const char* table;
    const char* blobField;
    const char* caption;
    const char* nothingSaved;
    int width;
    std::vector<int> columnWidths;
    // Returns the id of the stored record, or 0 when nothing stays stored; an id of 0 asks for a
    // new entry and a positive id names the entry to overwrite. The name is written back with the
    // name of the record current at OK.
    int (*save)(TDBConnect&, QString&, int, int, QByteArray*);
    // Returns the id of the chosen record, or 0 when none is taken; the name and the byte stream
    // are written only when a record is taken.
    int (*load)(TDBConnect&, QString&, int, QByteArray*);
};

// Captions, window widths, the widths of list columns 1 and 2, and the nothing-stored texts are
// the values each repository's window is expected to show.
const Repository repositories[] = {
    {"presets", dfPresets, "tblPresetData", "PresetData", "Korvane Presets Repository",
     "NO saved DATA PRESETS exist for this component.", 300, {120, 140},
     [](TDBConnect& db, QString& name, int kind, int id, QByteArray* s) { return db.SavePreset(name, kind, id, s); },
     [](TDBConnect& db, QString& name, int kind, QByteArray* s) { return db.LoadPreset(name, kind, s); }},
    {"patterns", dfAlgoData, "tblPatternData", "PatternData", "Korvane Pattern Repository",
     "NO saved DATA exist for this component.", 335, {180, 180},
     [](TDBConnect& db, QString& name, int kind, int id, QByteArray* s) { return db.SavePattern(kind, name, id, s); },
     [](TDBConnect& db, QString& name, int kind, QByteArray* s) { return db.LoadPattern(kind, name, s); }},
};

class Presets : public DatabaseTest {
protected:
    // An ASSERT that fails inside SetUp ends the test before its body runs, so no test works on an
    // unopened file.
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // The files, before the test looks into them.
        for (const Repository& r : repositories)
            ASSERT_TRUE(Db().Connection(r.file).isOpen());
    }
    // The table name is put into the SQL text rather than bound, because SQL cannot bind
    // identifiers; only the fixed names from repositories reach it.
    int Count(const Repository& r)
    {
        return Scalar(r.file, QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(r.table))).toInt();
    }
    // The id is bound as a parameter, and the field names come from the tests' own literals.
    QVariant Field(const Repository& r, const char* field, int id)
    {
        return Scalar(r.file, QStringLiteral("SELECT %1 FROM %2 WHERE ID = ?").arg(field, r.table), {id});
    }
    // Inserts a row directly, without any window, so a test can set up entries the windows would
    // not make, such as other kinds or an empty blob.
    void Store(const Repository& r, const QString& name, int kind, const QByteArray& bytes)
    {
        ASSERT_TRUE(Exec(r.file, QStringLiteral("INSERT INTO %1 (Name, TypeID, %2) VALUES (?, ?, ?)")
                                     .arg(QLatin1String(r.table), QLatin1String(r.blobField)),
                         {name, kind, bytes}));
    }
    // Static, so scripts that capture nothing (as in SaveThenLoadGivesTheSameBytes) can call it;
    // it clicks the button with the mouse, so the button's own click handling runs rather than a
    // direct accept.
    static void OK(QDialog* dialog)
    {
        QTest::mouseClick(dynamic_cast<TRepositoryForm*>(dialog)->OKButton(), Qt::LeftButton);
    }
};

TEST_F(Presets, SavingANewEntryWithOKStoresItOnce)
{
    for (const Repository& r : repositories) {
        const int before = Count(r);
        // The script plays the user: it receives the window the save opens and must end it, here
        // by OK.
        Sink.Script = [&](QDialog* dialog) {
            auto* form = dynamic_cast<TRepositoryForm*>(dialog);
            ASSERT_NE(form, nullptr);
            dialog->show();
            EXPECT_EQ(form->windowTitle(), QString::fromLatin1(r.caption)) << r.name;
            EXPECT_EQ(form->width(), r.width) << r.name;
            EXPECT_EQ(form->List()->columnWidth(1), r.columnWidths[0]) << r.name;
            EXPECT_EQ(form->List()->columnWidth(2), r.columnWidths[1]) << r.name;
            // A save offers no Cancel, so the only ways out are OK or closing the window.
            EXPECT_FALSE(form->CancelButton()->isVisible()) << r.name;
            // The save has already placed the new entry, under the given name, as the current
            // record when the window shows.
            EXPECT_EQ(form->CurrentName(), QStringLiteral("Track 1")) << r.name;
            OK(dialog);
        };
        QString name = QStringLiteral("Track 1");
        QByteArray bytes = Hex("01 02 00 FF 7F");
        // The id 0 asks for a new entry, so exactly one row is added.
        const int id = r.save(Db(), name, kTrack, 0, &bytes);
        ASSERT_GT(id, 0) << r.name;
        EXPECT_EQ(Count(r), before + 1) << r.name;
        EXPECT_EQ(Field(r, "Name", id).toString(), QStringLiteral("Track 1")) << r.name;
        EXPECT_EQ(Field(r, "TypeID", id).toInt(), kTrack) << r.name;
        EXPECT_EQ(Field(r, r.blobField, id).toByteArray(), Hex("01 02 00 FF 7F")) << r.name;
        // A save never fills Description.
        EXPECT_TRUE(Field(r, "Description", id).isNull()) << r.name;
        // The name stays as given because the new entry is still the current record at OK.
        EXPECT_EQ(name, QStringLiteral("Track 1")) << r.name;
        // A normal save shows no message.
        EXPECT_TRUE(Sink.Messages.isEmpty()) << qPrintable(Sink.Messages.join(" | "));
    }
}

// The returned id always belongs to the new entry; only the name written back follows the record
// current at OK. For example, saving "Mine" while the user picks "Another" leaves a row named
// "Mine" and sets the name to "Another".
TEST_F(Presets, TheResultIsTheNewEntryAndTheNameThatOfTheRecordCurrentAtOK)
{
    for (const Repository& r : repositories) {
        Store(r, QStringLiteral("Another"), kTrack, "x");
        Sink.Script = [&](QDialog* dialog) {
            auto* form = dynamic_cast<TRepositoryForm*>(dialog);
            dialog->show();
            ClickName(*form, QStringLiteral("Another"));
            OK(dialog);
        };
        QString name = QStringLiteral("Mine");
        QByteArray bytes("abc");
        const int id = r.save(Db(), name, kTrack, 0, &bytes);
        EXPECT_EQ(Field(r, "Name", id).toString(), QStringLiteral("Mine")) << r.name;
        EXPECT_EQ(name, QStringLiteral("Another")) << r.name;
    }
}

TEST_F(Presets, ANameTypedForTheNewEntryIsItsName)
{
    for (const Repository& r : repositories) {
        Sink.Script = [&](QDialog* dialog) {
            auto* form = dynamic_cast<TRepositoryForm*>(dialog);
            dialog->show();
            ClickName(*form, QStringLiteral("Track 1"));
            QTableView* list = form->List();
            // F2 opens the inline editor in the list's viewport; Ctrl+A selects the old text so
            // that typing replaces it, Return commits it, and processEvents lets the edit reach
            // the record before OK.
            QTest::keyClick(list, Qt::Key_F2);
            QWidget* editor = list->viewport()->findChild<QLineEdit*>();
            ASSERT_NE(editor, nullptr) << r.name;
            // The editor must be a child editor, not the list itself.
            ASSERT_NE(editor, list) << r.name;
            QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(editor, QStringLiteral("Bright lead"));
            QTest::keyClick(editor, Qt::Key_Return);
            QCoreApplication::processEvents();
            OK(dialog);
        };
        QString name = QStringLiteral("Track 1");
        QByteArray bytes("abc");
        const int id = r.save(Db(), name, kTrack, 0, &bytes);
        ASSERT_GT(id, 0);
        EXPECT_EQ(Field(r, "Name", id).toString(), QStringLiteral("Bright lead")) << r.name;
        EXPECT_EQ(name, QStringLiteral("Bright lead")) << r.name;
    }
}

TEST_F(Presets, ClosingTheSaveWindowWithoutOKRemovesExactlyItsEntry)
{
    // Each case is one way of leaving the save's window without OK; added counts the records
    // expected to remain besides "Kept".
    struct Case {
        const char* name;
        std::function<void(TRepositoryForm*)> user;
        int added;  // records left beyond those before
    };
    const Case cases[] = {
        {"close box", [](TRepositoryForm* form) { form->close(); }, 0},
        {"navigator insert kept", [](TRepositoryForm* form) {
             QTest::mouseClick(form->NavigatorButton(TRepositoryForm::nbInsert), Qt::LeftButton);
             form->close();
         }, 1},
        {"already deleted by the user", [this](TRepositoryForm* form) {
             // The sink gives this answer to any question the window asks, so the user's delete
             // goes through. Closing must then neither fail nor remove anything else, and must
             // show no message.
             Sink.Answer = 0;
             ClickName(*form, QStringLiteral("Track 1"));
             QTest::mouseClick(form->NavigatorButton(TRepositoryForm::nbDelete), Qt::LeftButton);
             form->close();
         }, 0},
    };
    for (const Repository& r : repositories)
        for (const Case& c : cases) {
            // Each round starts from an emptied table holding only "Kept", so the count is known
            // exactly.
            ASSERT_TRUE(Exec(r.file, QStringLiteral("DELETE FROM %1").arg(QLatin1String(r.table))));
            Store(r, QStringLiteral("Kept"), kTrack, "k");
            Sink.Messages.clear();
            Sink.Script = [&](QDialog* dialog) {
                dialog->show();
                c.user(dynamic_cast<TRepositoryForm*>(dialog));
            };
            QString name = QStringLiteral("Track 1");
            QByteArray bytes("abc");
            // Every way out without OK returns 0.
            EXPECT_EQ(r.save(Db(), name, kTrack, 0, &bytes), 0) << r.name << " " << c.name;
            EXPECT_EQ(Count(r), 1 + c.added) << r.name << " " << c.name;
            // The user's own record survives every path.
            EXPECT_EQ(Scalar(r.file, QStringLiteral("SELECT count(*) FROM %1 WHERE Name = 'Kept'").arg(r.table)).toInt(),
                      1)
                << r.name << " " << c.name;
            // The name is left unchanged because no record was taken at OK.
            EXPECT_EQ(name, QStringLiteral("Track 1")) << r.name << " " << c.name;
            EXPECT_TRUE(Sink.Messages.isEmpty()) << qPrintable(Sink.Messages.join(" | "));
        }
}

// Passing an existing entry's id lists only that entry, replaces its bytes, and writes back its
// stored name; the name passed in is ignored.
TEST_F(Presets, SavingIntoAnEntryReplacesItsBytes)
{
    for (const Repository& r : repositories) {
        Store(r, QStringLiteral("Old"), kTrack, "old bytes");
        Store(r, QStringLiteral("Other"), kTrack, "other");
        const int id = Scalar(r.file, QStringLiteral("SELECT ID FROM %1 WHERE Name = 'Old'").arg(r.table)).toInt();
        Sink.Script = [&](QDialog* dialog) {
            auto* form = dynamic_cast<TRepositoryForm*>(dialog);
            dialog->show();
            // "Other" has the same kind but is not listed, because the window shows only the given
            // entry.
            EXPECT_EQ(ListedNames(*form), QStringList{QStringLiteral("Old")}) << r.name;
            OK(dialog);
        };
        QString name = QStringLiteral("ignored");
        QByteArray bytes("new bytes");
        EXPECT_EQ(r.save(Db(), name, kTrack, id, &bytes), id) << r.name;
        EXPECT_EQ(Field(r, r.blobField, id).toByteArray(), QByteArray("new bytes")) << r.name;
        EXPECT_EQ(name, QStringLiteral("Old")) << r.name;
    }
}

TEST_F(Presets, SaveThenLoadGivesTheSameBytes)
{
    for (const Repository& r : repositories) {
        Sink.Script = [](QDialog* dialog) { OK(dialog); };
        QString name = QStringLiteral("Round");
        // 3006 bytes, including zero and high bytes, so the round trip covers more than a short
        // blob.
        QByteArray bytes = QByteArray::fromHex("00010203fffe") + QByteArray(3000, '\x55');
        const int id = r.save(Db(), name, kTrack, 0, &bytes);
        ASSERT_GT(id, 0);
        Sink.Script = [&](QDialog* dialog) {
            auto* form = dynamic_cast<TRepositoryForm*>(dialog);
            dialog->show();
            // The load is read-only: no writer is offered.
            EXPECT_FALSE(form->NavigatorButton(TRepositoryForm::nbInsert)->isEnabled()) << r.name;
            EXPECT_FALSE(form->NavigatorButton(TRepositoryForm::nbDelete)->isEnabled()) << r.name;
            EXPECT_FALSE(form->NavigatorButton(TRepositoryForm::nbEdit)->isEnabled()) << r.name;
            // Unlike a save, a load offers Cancel.
            EXPECT_TRUE(form->CancelButton()->isVisible()) << r.name;
            ClickName(*form, QStringLiteral("Round"));
            OK(dialog);
        };
        QString loadedName;
        QByteArray loaded;
        // The load returns the id that the save gave.
        EXPECT_EQ(r.load(Db(), loadedName, kTrack, &loaded), id) << r.name;
        EXPECT_EQ(loaded, bytes) << r.name;
        EXPECT_EQ(loadedName, QStringLiteral("Round")) << r.name;
    }
}

TEST_F(Presets, ALoadClosedWithoutOKChangesNothing)
{
    for (const Repository& r : repositories) {
        Store(r, QStringLiteral("Some"), kTrack, "bytes");
        // Cancel takes nothing: the load returns 0 and leaves both the name and the stream as they
        // were.
        Sink.Script = [](QDialog* dialog) { dynamic_cast<TRepositoryForm*>(dialog)->CancelButton()->click(); };
        QString name = QStringLiteral("mine");
        QByteArray stream("keep");
        EXPECT_EQ(r.load(Db(), name, kTrack, &stream), 0) << r.name;
        EXPECT_EQ(name, QStringLiteral("mine")) << r.name;
        EXPECT_EQ(stream, QByteArray("keep")) << r.name;
    }
}

// A record with an empty blob is still taken: the id is positive and the name is written, but the
// stream keeps its previous bytes rather than being cleared, so "keep" stays.
TEST_F(Presets, AnEmptyEntryLoadsAsNoChange)
{
    for (const Repository& r : repositories) {
        Store(r, QStringLiteral("Empty"), kTrack, QByteArray(""));
        Sink.Script = [](QDialog* dialog) { OK(dialog); };
        QString name;
        QByteArray stream("keep");
        EXPECT_GT(r.load(Db(), name, kTrack, &stream), 0) << r.name;
        EXPECT_EQ(name, QStringLiteral("Empty")) << r.name;
        EXPECT_EQ(stream, QByteArray("keep")) << r.name;
    }
}

TEST_F(Presets, EntriesOfOtherKindsNeverAppear)
{
    for (const Repository& r : repositories) {
        Store(r, QStringLiteral("Theirs"), kOther, "t");
        Store(r, QStringLiteral("Ours b"), kTrack, "b");
        Store(r, QStringLiteral("ours a"), kTrack, "a");
        QStringList seen;
        Sink.Script = [&](QDialog* dialog) {
            auto* form = dynamic_cast<TRepositoryForm*>(dialog);
            seen = ListedNames(*form);
            // The refresh keeps the kind.
            QTest::mouseClick(form->NavigatorButton(TRepositoryForm::nbRefresh), Qt::LeftButton);
            seen << ListedNames(*form);
            OK(dialog);
        };
        QString name;
        QByteArray stream;
        EXPECT_GT(r.load(Db(), name, kTrack, &stream), 0);
        // By name, and a load takes the first when the user picks none.
        EXPECT_EQ(seen, (QStringList{"ours a", "Ours b", "ours a", "Ours b"})) << r.name;
        // Since no row is clicked, OK takes the first listed record, "ours a", and its bytes.
        EXPECT_EQ(name, QStringLiteral("ours a")) << r.name;
        EXPECT_EQ(stream, QByteArray("a")) << r.name;
    }
}

TEST_F(Presets, AKindWithNothingStoredBeepsAndShowsNoWindow)
{
    for (const Repository& r : repositories) {
        // The table is not empty, but it holds only another kind, and that still counts as nothing
        // stored for kTrack.
        Store(r, QStringLiteral("Theirs"), kOther, "t");
        // The sink's counters carry over from the previous repository, so they are reset before
        // each load.
        Sink.Messages.clear();
        Sink.Beeps = 0;
        Sink.Dialogs.clear();
        QString name = QStringLiteral("mine");
        QByteArray stream;
        // Nothing stored gives one beep and one message with the repository's own text, opens no
        // window, returns 0 and leaves the name unchanged.
        EXPECT_EQ(r.load(Db(), name, kTrack, &stream), 0) << r.name;
        EXPECT_EQ(Sink.Beeps, 1) << r.name;
        EXPECT_EQ(Sink.Messages, QStringList{QString::fromLatin1(r.nothingSaved)}) << r.name;
        EXPECT_TRUE(Sink.Dialogs.isEmpty()) << r.name;
        EXPECT_EQ(name, QStringLiteral("mine")) << r.name;
    }
}

TEST_F(Presets, AKindIsABoundValue)
{
    // A type id that would end a filter text early still selects by value.
    for (const Repository& r : repositories) {
        const int odd = kvTypeId("1 OR");
        Store(r, QStringLiteral("Odd"), odd, "o");
        Store(r, QStringLiteral("Plain"), kTrack, "p");
        QStringList seen;
        Sink.Script = [&](QDialog* dialog) {
            seen = ListedNames(*dynamic_cast<TRepositoryForm*>(dialog));
            OK(dialog);
        };
        QString name;
        QByteArray stream;
        EXPECT_GT(r.load(Db(), name, odd, &stream), 0);
        // Only "Odd" is listed; "Plain" would also appear if the kind widened the selection.
        EXPECT_EQ(seen, QStringList{QStringLiteral("Odd")}) << r.name;
    }
}

TEST_F(Presets, AMissingTableIsShownAndNothingIsStored)
{
    for (const Repository& r : repositories) {
        // With the table dropped, the save returns 0 and shows a message rather than failing
        // silently.
        ASSERT_TRUE(Exec(r.file, QStringLiteral("DROP TABLE %1").arg(QLatin1String(r.table))));
        Sink.Messages.clear();
        Sink.Dialogs.clear();
        QString name = QStringLiteral("Track 1");
        QByteArray bytes("abc");
        EXPECT_EQ(r.save(Db(), name, kTrack, 0, &bytes), 0) << r.name;
        EXPECT_FALSE(Sink.Messages.isEmpty()) << r.name;
    }
}

}  // namespace

// A preset repository whose lock cannot be used (a named pipe at its name)
// is said when the file is first prepared, once, and again at each later
// try of the user's: the window never opens empty without a word.
TEST_F(Presets, AnUnusableLockIsSaidOnceAtEachTryOfTheUsers)
{
    // A fresh data folder makes the presets file be prepared anew, at a path this test controls.
    QTemporaryDir other;
    Db().SetDataFolder(other.path());
    const QString lock = QDir(other.path()).filePath(DataFileName(dfPresets) + QStringLiteral(".lock"));
    // mkfifo creates a named pipe at the lock's path with permissions 0600; the test stops if the
    // pipe cannot be made.
    ASSERT_EQ(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0);
    Sink.Script = [](QDialog* dialog) { OK(dialog); };
    const Repository& r = repositories[0];
    for (int tries = 1; tries <= 2; ++tries) {
        QString name = QStringLiteral("Track 1");
        QByteArray bytes = Hex("01 02");
        // The id returned is not checked here; only the messages matter.
        r.save(Db(), name, kTrack, 0, &bytes);
        // After try n there are exactly n messages, so each try of the user's adds exactly one,
        // and the first preparation does not add a second.
        ASSERT_EQ(Sink.Messages.size(), tries) << qPrintable(Sink.Messages.join(" | "));
        // The message names the lock's full path.
        EXPECT_TRUE(Sink.Messages.last().contains(lock)) << qPrintable(Sink.Messages.last());
    }
}
