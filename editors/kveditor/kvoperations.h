// The plain operations of the Edit menu: Undo, the separator, Copy, Cut and
// Paste.
#pragma once

#include "kvabstreditor.h"

// Enabled only when the undo buffer can undo the object; playback stops before the undo.
class CUndo : public TKVAbstrEditor {
public:
    CUndo(TAbstrUndoBuffer* undo, TAbstrFactory* factory);
    bool IsEnabled(TAbstrMusicObject* object) override;
    int Execute(TAbstrEventFilter* filter, TAbstrMusicObject* object, int start, int end) override;
};

// Named "-": the main window draws a separator for it.
class CNull : public TKVAbstrEditor {
public:
    CNull(TAbstrUndoBuffer* undo, TAbstrFactory* factory);
    bool IsEnabled(TAbstrMusicObject* object) override;
    int Execute(TAbstrEventFilter* filter, TAbstrMusicObject* object, int start, int end) override;
};

// Puts a non-container object's range on the clipboard; it changes no events, so it records no
// undo.
class CCopy : public TKVAbstrEditor {
public:
    CCopy(TAbstrUndoBuffer* undo, TAbstrFactory* factory);
    int Execute(TAbstrEventFilter* filter, TAbstrMusicObject* object, int start, int end) override;
};

// Deletes the range from every parameter object under the object, after recording an undo.
class CCut : public TKVAbstrEditor {
public:
    CCut(TAbstrUndoBuffer* undo, TAbstrFactory* factory);
    int Execute(TAbstrEventFilter* filter, TAbstrMusicObject* object, int start, int end) override;
};

// Enabled whenever the clipboard holds events; pastes into each object of the holder's kind.
class CPaste : public TKVAbstrEditor {
public:
    CPaste(TAbstrUndoBuffer* undo, TAbstrFactory* factory);
    bool IsEnabled(TAbstrMusicObject* object) override;
    int Execute(TAbstrEventFilter* filter, TAbstrMusicObject* object, int start, int end) override;
};
