// Settings by key: the caller's default survives, a new key inserts one
// record, an existing key changes its record.
#include "databasetest.h"

#include <QDir>
#include <QFile>
#include <iterator>

#include "kvcmpdatadb.h"

namespace {


class Settings : public DatabaseTest {
protected:
    int Records() { return Scalar(dfCmpData, QStringLiteral("SELECT count(*) FROM tblGLOBALS")).toInt(); }
    // Counts rows for one key, passed as a bound parameter so keys holding quotes are matched
    // exactly as written; used to show a repeated write touches a single row.
    int RecordsOf(const QString& key)
    {
        return Scalar(dfCmpData, QStringLiteral("SELECT count(*) FROM tblGLOBALS WHERE \"key\" = ?"), {key}).toInt();
    }
};

// KV_GetDBConnect must hand back a non-null connection, and the same pointer on every call.
TEST_F(Settings, TwoCallsOfTheGetterGiveTheSameObject)
{
    EXPECT_NE(KV_GetDBConnect(), nullptr);
    EXPECT_EQ(KV_GetDBConnect(), KV_GetDBConnect());
}

// The value is set beforehand, so an absent key must leave it at "3"; reading must neither report
// a message nor create a row.
TEST_F(Settings, AMissingKeyKeepsTheDefault)
{
    QString value = QStringLiteral("3");
    Db().GetSetting(QStringLiteral("MIDI_OUT"), value);
    EXPECT_EQ(value, QStringLiteral("3"));
    EXPECT_TRUE(Sink.Messages.isEmpty()) << qPrintable(Sink.Messages.join('\n'));
    EXPECT_EQ(Records(), 0);
}

TEST_F(Settings, ANewKeyInsertsOneRecordAndAnOldKeyChangesIt)
{
    // Traced: the write of "5" inserts the first row, the write of "7" to the same key updates it,
    // so the total stays 1; only a new key, MIDI_IN, brings it to 2.
    Db().SetSetting(QStringLiteral("MIDI_OUT"), QStringLiteral("5"));
    EXPECT_EQ(Records(), 1);
    Db().SetSetting(QStringLiteral("MIDI_OUT"), QStringLiteral("7"));
    EXPECT_EQ(Records(), 1);
    EXPECT_EQ(RecordsOf(QStringLiteral("MIDI_OUT")), 1);
    Db().SetSetting(QStringLiteral("MIDI_IN"), QStringLiteral("0"));
    EXPECT_EQ(Records(), 2);

    // Both outputs start at "default" so a lookup that found nothing would show up in the
    // comparison below.
    QString out = QStringLiteral("default"), in = QStringLiteral("default");
    Db().GetSetting(QStringLiteral("MIDI_OUT"), out);
    Db().GetSetting(QStringLiteral("MIDI_IN"), in);
    EXPECT_EQ(out, QStringLiteral("7"));
    EXPECT_EQ(in, QStringLiteral("0"));
    EXPECT_TRUE(Sink.Messages.isEmpty()) << qPrintable(Sink.Messages.join('\n'));
}

// Keys were compared without regard to case, as the Jet engine did.
TEST_F(Settings, KeysMatchWithoutRegardToCase)
{
    // The second write differs only in case, so it must update the first row rather than insert a
    // second one, and a lower-case read then sees its "0".
    Db().SetSetting(QStringLiteral("AutoPlay"), QStringLiteral("1"));
    Db().SetSetting(QStringLiteral("AUTOPLAY"), QStringLiteral("0"));
    EXPECT_EQ(Records(), 1);
    QString value;
    Db().GetSetting(QStringLiteral("autoplay"), value);
    EXPECT_EQ(value, QStringLiteral("0"));
}

TEST_F(Settings, ValuesComeBackAsTheyWereWritten)
{
    struct Case {
        const char* name;
        QString key;
        QString value;
    };
    // The cases cover an empty value, quotes of both kinds in key and value, non-ASCII text and a
    // 5000-character value; every key differs, so each case adds exactly one row.
    const Case cases[] = {
        {"empty value", QStringLiteral("DefaultView"), QStringLiteral("")},
        {"number", QStringLiteral("PREVIEW_PATCH"), QStringLiteral("127")},
        {"quotes in key and value", QStringLiteral("it's'; DROP TABLE tblGLOBALS; --"), QStringLiteral("a 'b' \"c\"")},
        {"not ASCII", QStringLiteral("Grüße"), QStringLiteral("Ünïcödé ♪")},
        {"long", QStringLiteral("MainScreenMode"), QString(5000, QLatin1Char('x'))},
    };
    for (const Case& c : cases) {
        Db().SetSetting(c.key, c.value);
        // The sentinel tells "not found" apart from the empty value in the first case, which must
        // come back as empty.
        QString back = QStringLiteral("untouched");
        Db().GetSetting(c.key, back);
        EXPECT_EQ(back, c.value) << c.name;
        EXPECT_EQ(RecordsOf(c.key), 1) << c.name;
    }
    // With five distinct keys, the table must end with exactly five rows.
    EXPECT_EQ(Records(), int(std::size(cases)));
}

TEST_F(Settings, AFolderThatCannotBeMadeKeepsTheDefaultAndReportsOnce)
{
    // A folder below a regular file can never be made.
    QFile blocker(QDir(Folder()).filePath(QStringLiteral("file")));
    // A regular file is created at "file" so that the data folder "file/data" lies below it and
    // cannot be created.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Db().SetDataFolder(QDir(Folder()).filePath(QStringLiteral("file/data")));

    // Reading with the folder unusable keeps the caller's value and stays silent.
    QString value = QStringLiteral("1");
    Db().GetSetting(QStringLiteral("ECHO_ON"), value);
    EXPECT_EQ(value, QStringLiteral("1"));
    EXPECT_TRUE(Sink.Messages.isEmpty()) << "reading a setting never reports";

    for (int i = 0; i < 5; ++i)
        Db().SetSetting(QStringLiteral("ECHO_ON"), QStringLiteral("0"));
    // Pitches start as {1, 2} to show a chord lookup that cannot reach the database leaves the
    // caller's list untouched.
    TPitchList pitches{1, 2};
    for (int i = 0; i < 5; ++i)
        Db().GetChordPitches(1, 60, pitches);
    EXPECT_EQ(pitches, (TPitchList{1, 2}));
    // Five failed writes and five failed lookups together must produce exactly one message, and
    // that message must name KVCmpData.mdb.
    ASSERT_EQ(Sink.Messages.size(), 1) << qPrintable(Sink.Messages.join('\n'));
    EXPECT_TRUE(Sink.Messages[0].contains(QStringLiteral("KVCmpData.mdb"))) << qPrintable(Sink.Messages[0]);
}

}  // namespace
