// The base of every edit operation of this module, and what the operations
// share for the whole process: the undo buffer and factory of the first
// construction, the objects collected for the running operation and the
// clipboard that Copy fills and Paste and Algorithmic Paste read.
#pragma once

#include <QKeySequence>
#include <QString>
#include <memory>

#include "abstreditor.h"
#include "abstrmusicobject.h"
#include "abstrparameters.h"

class TAbstrFactory;
class TAbstrUndoBuffer;

// The copies of one Copy, times relative to the copied range's start. A
// paste run holds on to the clipboard it started with, so a Copy made during
// the run replaces the module's clipboard without touching the run's; the
// last holder frees the copies.
struct TClipboard {
    TMEventVector Events;
    TClipboard() = default;
    TClipboard(const TClipboard&) = delete;
    TClipboard& operator=(const TClipboard&) = delete;
    // The copies are plain records of the copied kind: freed whatever the
    // kind, and whether or not the holder of that kind still exists.
    ~TClipboard();
};
using TClipboardPtr = std::shared_ptr<TClipboard>;

class TKVAbstrEditor : public TAbstrEditor {
public:
    TKVAbstrEditor(TAbstrUndoBuffer* undo, TAbstrFactory* factory, const char* name,
                   const QKeySequence& shortcut, const char* glyph);
    ~TKVAbstrEditor() override = default;

    const QString& GetName() override;
    QKeySequence GetShortCut() override;
    int GetGlyph(QPixmap* glyph) override;
    bool IsEnabled(TAbstrMusicObject* object) override;
    // Frees the operation's form, if it has one, while the application
    // still exists; the operation makes it again when it is next needed.
    virtual void ReleaseForm() {}

    // Frees the clipboard and its holder; the module calls it when it is
    // unloaded, after its operations are gone.
    static void ReleaseShared();

    static TAbstrUndoBuffer* SharedUndoBuffer;
    static TAbstrFactory* SharedFactory;

protected:
    static bool ClipboardEmpty() { return !ClipSource || !Clipboard || Clipboard->Events.empty(); }
    // Empties the clipboard; the holder goes too unless it is of kind keepKind.
    static void ClearClipboard(int keepKind);
    // ScratchList becomes the parameter objects of object's subtree; the
    // filter is shown each note track among them before anything changes.
    static void CollectParameters(TAbstrEventFilter* filter, TAbstrMusicObject* object);
    // An edit does not change events under a playback of their composition.
    static void StopPlaybackOf(TAbstrMusicObject* object);
    static void AddUndo(const char* description, TAbstrMusicObject* object, int start, int end);
    // The factory's undo buffer while it has one: the buffer kept from the
    // first construction goes when its library is unloaded and loaded again.
    static TAbstrUndoBuffer* UndoBuffer();

    static TParametersVector ScratchList;
    static TClipboardPtr Clipboard;          // null when empty
    static TAbstrParameters* ClipSource;     // only compared once its composition is closed
    static TAbstrParameters* ClipHolder;     // owned: the kind the clipboard is pasted into

private:
    QString Name;
    QKeySequence ShortCut;
    const char* Glyph;  // resource name below ":/KVEditor/", or null
};
