// The tables of the three database files, how a new file is made with its
// stock scales and chords, and how an existing one is checked before use.
#pragma once

#include <QString>
#include <vector>

class QSqlDatabase;

enum TDataFile { dfCmpData, dfAlgoData, dfPresets, DataFileCount };

// "KVCmpData.mdb", "KVAlgoData.mdb", "KVPresets.mdb".
QString DataFileName(TDataFile file);

// PRAGMA user_version of the files this release writes; a later release
// upgrades from it, this one refuses files of a later one.
const int SchemaVersion = 1;

struct TStockEntry {
    int ID;
    const char* Name;
    std::vector<int> Intervals;
};
const std::vector<TStockEntry>& StockScales();
const std::vector<TStockEntry>& StockChords();

// Every table, saved query, stock row and the version, in one transaction.
bool CreateSchema(QSqlDatabase& db, TDataFile file, QString& error);
// Brings a file of an earlier version up to this one.
bool UpgradeSchema(QSqlDatabase& db, TDataFile file, int fromVersion, QString& error);
// Whether the file holds what this release relies on: every table with its
// columns, the saved queries as written here, and no triggers (nothing of
// ours has any, and a foreign one would run inside our statements).
bool CheckSchema(QSqlDatabase& db, TDataFile file, QString& problem);

// The tables of "KVAlgoData.mdb" that callers may open, matched without
// regard to case; the canonical name on success.
bool IsAlgoDataTable(const QString& name, QString* canonical = nullptr);
