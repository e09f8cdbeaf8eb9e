// Ctrl+S in an editor window saves the composition the editor edits, as it
// does in the main window: an editor that stays open beside the view is
// where the user works, and its edits are the composition's at once. The
// editor tells which composition it edits; the program tells how a
// composition is saved.
#pragma once

#include <functional>

#include "kvexport.h"

class QWidget;
class TAbstrMusicObject;

// Gives the editor window the key; `edited` answers an object of the
// composition it edits (null once there is none). A window given the key
// keeps the first answer it was given.
KV_API void kvGiveSaveKey(QWidget* form, std::function<TAbstrMusicObject*()> edited);

// The program's save of the composition of `root` (main thread only);
// null takes it away, and the key then does nothing.
KV_API void kvSetCompositionSaver(std::function<void(TAbstrMusicObject* root)> save);
