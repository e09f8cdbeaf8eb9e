// A fixture for the composition database's tests: the process-wide
// connection pointed at a fresh temporary folder, a recording message sink,
// and a side connection for looking into the files directly.
#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <QSqlDatabase>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantList>
#include <functional>

#include "auditionclock.h"
#include "dbconnect.h"
#include "kvmessages.h"
#include "scriptedsink.h"

// The audition's clock stepped by hand: Advance fires every tick that falls
// due while the clock runs.
class TestClock : public TAuditionClock {
public:
    int Interval = 0;
    int SinceTick = 0;
    bool Active = false;
    void Start(int intervalMs) override
    {
        Interval = intervalMs;
        SinceTick = 0;
        Active = true;
    }
    void Stop() override { Active = false; }
    bool IsActive() const override { return Active; }
    void Advance(int ms)
    {
        while (Active && Interval > 0 && SinceTick + ms >= Interval) {
            ms -= Interval - SinceTick;
            SinceTick = 0;
            if (Tick)
                Tick();
        }
        if (Active)
            SinceTick += ms;
    }
};

class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

public:
    TDBConnect& Db();
    QString Folder() const { return Dir.path(); }
    QString Path(TDataFile file) const;

    // Runs one statement on the file through a connection of its own; the
    // first column of the first row, or an invalid variant.
    QVariant Scalar(TDataFile file, const QString& sql, const QVariantList& values = {});
    bool Exec(TDataFile file, const QString& sql, const QVariantList& values = {});

    QTemporaryDir Dir;
    ScriptedSink Sink;

private:
    KVMessageSink* OldSink = nullptr;
};

// Bytes written out by hand, as "F4 01 ..." (blanks ignored).
QByteArray Hex(const char* text);

class TRepositoryForm;
// The names a repository window lists, in its order.
QStringList ListedNames(TRepositoryForm& form);
// A click on the list's row of the name, as a user picks a record.
void ClickName(TRepositoryForm& form, const QString& name);
