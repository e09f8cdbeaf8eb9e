/*
 * Points the process-wide data folder at each test's own temporary folder and swaps in a recording
 * message sink, putting both back in TearDown. Scalar and Exec run one statement through a
 * short-lived SQLite connection of their own, so a test can look into or change a file beside the
 * main connection. The free helpers build bytes from hex text and drive a repository window's
 * list.
 */
#include "databasetest.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>

#include "kvcmpdatadb.h"
#include "qtenvironment.h"
#include "repositoryform.h"

namespace {

// The list tests need a widget application; nothing here may reach the
// user's real data folder.
::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_database", true));

}  // namespace

void DatabaseTest::SetUp()
{
    ASSERT_TRUE(Dir.isValid());
    // Set before anything in the test opens a data file, so the connection works only inside the
    // temporary folder.
    KV_SetDataFolder(Dir.path().toUtf8().constData());
    OldSink = kvSetMessageSink(&Sink);
}

void DatabaseTest::TearDown()
{
    // The previous sink is restored first, so messages from switching the folder no longer reach
    // this test's sink.
    kvSetMessageSink(OldSink);
    // Away from the folder that is about to go, to one that cannot be made.
    KV_SetDataFolder("/dev/null/no-folder");
}

TDBConnect& DatabaseTest::Db() { return *static_cast<TDBConnect*>(KV_GetDBConnect()); }

QString DatabaseTest::Path(TDataFile file) const { return QDir(Dir.path()).filePath(DataFileName(file)); }

namespace {

QVariant runOn(const QString& path, const QString& sql, const QVariantList& values, bool* ok)
{
    const QString name = QStringLiteral("side-connection");
    QVariant result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // A busy timeout of 5000 ms lets the side connection wait for locks held by the main
        // connection instead of failing at once.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        bool done = db.open();
        if (done) {
            QSqlQuery q(db);
            q.prepare(sql);
            // Values bind by position, in list order.
            for (const QVariant& v : values)
                q.addBindValue(v);
            done = q.exec();
            if (!done)
                ADD_FAILURE() << qPrintable(sql) << ": " << qPrintable(q.lastError().text());
            if (done && q.next())
                result = q.value(0);
        }
        // ok is false when either the open or the statement fails; the result comes only from the
        // first column of the first row.
        if (ok)
            *ok = done;
        db.close();
    }
    // Runs after the inner scope has destroyed the database handle, as Qt requires before a
    // connection can be removed.
    QSqlDatabase::removeDatabase(name);
    return result;
}

}  // namespace

QVariant DatabaseTest::Scalar(TDataFile file, const QString& sql, const QVariantList& values)
{
    return runOn(Path(file), sql, values, nullptr);
}

bool DatabaseTest::Exec(TDataFile file, const QString& sql, const QVariantList& values)
{
    bool ok = false;
    runOn(Path(file), sql, values, &ok);
    return ok;
}

// Blanks are removed before decoding, so "F4 01" and "F401" give the same two bytes.
QByteArray Hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

QStringList ListedNames(TRepositoryForm& form)
{
    QStringList names;
    for (int row = 0; row < form.Model()->rowCount(); ++row)
        names << form.Model()->index(row, 1).data().toString();
    return names;
}

void ClickName(TRepositoryForm& form, const QString& name)
{
    const int row = ListedNames(form).indexOf(name);
    ASSERT_GE(row, 0) << qPrintable(name);
    QTableView* list = form.List();
    // The row is scrolled into view first, so its rectangle lies inside the viewport and the click
    // lands on it.
    list->scrollTo(form.Model()->index(row, 1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(form.Model()->index(row, 1)).center());
    ASSERT_EQ(form.CurrentName(), name);
}
