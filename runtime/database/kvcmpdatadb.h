// The exports of the composition database library.
#pragma once

#include "kvexport.h"

class TAbstrDBConnect;

// The process-wide connection, built on the first call; null when it cannot
// be built (the next call tries again).
KV_EXPORT TAbstrDBConnect* KV_GetDBConnect();
// Points the database files at another folder (UTF-8); null or empty returns
// to the user's data folder. Tests use it with a temporary folder.
KV_EXPORT void KV_SetDataFolder(const char* folder);
// Lists the records of one of the tables tblChords, tblScales, tblPresetData
// and tblPatternData, one line of UTF-8 per record through `line`; the number
// of records, or -1 when the table cannot be listed (the reason through the
// message sink).
KV_EXPORT int KV_ListTable(const char* table, void (*line)(void* context, const char* text), void* context);
