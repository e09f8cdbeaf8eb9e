// The library's getter, and where the program's folders are: the plug-in
// folders ("Components", "Views", "Editors", ...) are looked for beside the
// program only, never on the library search path.
#pragma once

#include <QString>

#include "kvexport.h"

class TAbstrFactory;
class TMaxMidi;
class TMaxMidiSMF;

// The process-wide factory, built on the first call with the two MIDI toolkit
// objects; later calls return it and ignore their arguments.
KV_EXPORT TAbstrFactory* KV_GetFactory(TMaxMidi* midi, TMaxMidiSMF* smf);

// The program's folder: the application's own folder unless set here (tests
// lay out a folder as beside the program). Takes effect for factories built
// afterwards.
KV_API void KVSetProgramFolder(const QString& folder);
KV_API QString KVProgramFolder();

// For programs without windows (the command-line tool): the factory opens no
// view on a new or opened composition and restores none from a project file.
// Looked up by name like the getter; not 0 turns views off.
KV_EXPORT void KV_SetWithoutViews(int on);
KV_API bool KVWithoutViews();

// The folder `name` inside `parent`, matched without regard to case as the
// original platform did; empty when there is none.
KV_API QString KVFindSubfolder(const QString& parent, const QString& name);
