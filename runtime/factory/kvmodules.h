// The exports that the plug-in modules of the program's folders give the
// factory, and the getters of the runtime libraries that the program loads by
// name. Every module is looked up by these names and signatures; strings are
// zero-terminated 8-bit text owned by the module.
//
// Icons: Qt registers every module's resources in one process-wide tree, so
// a module places its bitmaps under a prefix named after its own file:
// Components/KV03Track.so holds ":/KV03Track/IMAGE0" (the prefix is matched
// without regard to case).
#pragma once

#include "kvexport.h"

class TAbstrAlgoParameters;
class TAbstrAnalysis;
class TAbstrEditor;
class TAbstrFactory;
class TAbstrMusicForm;
class TAbstrMusicObject;
class TAbstrParameters;
class TAbstrUndoBuffer;
class TMaxMidi;
class TMaxMidiSMF;

// Object module ("Components"): one kind of music object.
using TKVGetUniqueID = int (*)();
using TKVGetObjectFlags = int (*)();
using TKVGetObjectName = const char* (*)();
using TKVCreateObject = TAbstrParameters* (*)(TAbstrFactory* factory);
using TKVShowHelp = void (*)();

// Algorithm module ("Plugins"): one or more algorithms by index.
using TKVGetAlgorithmID = int (*)(int index);               // "GetUniqueID", 0 past the last
using TKVGetAlgorithmFlags = int (*)(int uniqueID);         // "GetObjectFlags"
using TKVEnumAlgorithms = const char* (*)(int index);       // "" past the last
using TKVAssignMenu = const char* (*)(int index);           // palette page
using TKVCreateAlgorithm = TAbstrAlgoParameters* (*)(TAbstrFactory* factory, int uniqueID);

// View module ("Views", "*.vdl").
using TKVGetViewName = const char* (*)();
using TKVGetViewID = int (*)();                             // "GetUniqueID"
using TKVCreateView = TAbstrMusicForm* (*)(TAbstrFactory* factory, TAbstrMusicObject* obj,
                                           int viewIndex);
using TKVRestoreView = TAbstrMusicForm* (*)(TAbstrFactory* factory, TAbstrMusicObject* obj,
                                            int viewIndex);

// Edit module ("Editors") and analysis module ("Analysis"): the operation at
// index, null past the last; the module keeps the objects.
using TKVCreateEditObject = TAbstrEditor* (*)(TAbstrUndoBuffer* undo, TAbstrFactory* factory,
                                              int index);
using TKVCreateAnalysisObject = TAbstrAnalysis* (*)(TAbstrFactory* factory, int index);

// Getters of the runtime libraries, each building its process-wide object on
// the first call.
using TKVGetFactory = TAbstrFactory* (*)(TMaxMidi* midi, TMaxMidiSMF* smf);
using TKVGetUndoBuffer = TAbstrUndoBuffer* (*)(TAbstrFactory* factory);

// The general view module's caption and id.
inline constexpr const char* kvGeneralEditorCaption = "General Editor";
