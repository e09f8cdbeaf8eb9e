// A fixture for the composition database's tests: the process-wide
// connection pointed at a fresh temporary folder, a recording message sink,
// and a side connection for looking into the files directly.
#pragma once

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantList>

#include "dbconnect.h"
#include "kvmessages.h"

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
    KVRecordingSink Sink;

private:
    KVMessageSink* OldSink = nullptr;
};

// Bytes written out by hand, as "F4 01 ..." (blanks ignored).
QByteArray Hex(const char* text);
