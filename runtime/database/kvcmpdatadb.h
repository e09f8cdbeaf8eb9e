// The exports of the composition database library.
#pragma once

#include "kvexport.h"

class TAbstrDBConnect;
class TAbstrFactory;
class TAbstrMusicObject;
class TAbstrParameters;

// The process-wide connection, built on the first call; null when it cannot
// be built (the next call tries again).
KV_EXPORT TAbstrDBConnect* KV_GetDBConnect();
// Points the database files at another folder (UTF-8); null or empty returns
// to the user's data folder. Tests use it with a temporary folder.
KV_EXPORT void KV_SetDataFolder(const char* folder);
// Lists the records of one of the tables tblChords, tblScales, tblPresetData,
// tblPatternData, tblCadences, tblGroups, tblThemes and tblProgressions, one line of UTF-8 per record through `line`; the number
// of records, or -1 when the table cannot be listed (the reason through the
// message sink).
KV_EXPORT int KV_ListTable(const char* table, void (*line)(void* context, const char* text), void* context);
// Builds the theme of the note tracks at the list positions (from 0, in the
// root's pre-order) over [start, end) as the theme builder's OK does and
// stores it through the theme repository; the new record's ID, 0 when it
// was not stored, -1 when a position names no track (said through the sink).
KV_EXPORT int KV_StoreTheme(TAbstrMusicObject* root, int start, int end, const int* positions, int count);
// Stores the chords given as text (Time,Duration,ChordID,ScaleID,ScaleRoot,
// ChordRoot,AltBass,Name; items separated by ";") as the track's
// "Save Progression..." does; the record's ID, 0 when it was not stored, -1
// when the text cannot be read (said through the sink).
KV_EXPORT int KV_SaveProgressionText(TAbstrFactory* factory, TAbstrParameters* track, const char* chords);
