// The module's operations by index, one object each for the life of the
// module, made on first request; their forms go with the application.
#pragma once

class TAbstrEditor;
class TAbstrFactory;
class TAbstrUndoBuffer;

// 0 Undo, 1 and 2 separators, 3 Copy, 4 Cut, 5 Paste, 6 Algorithmic Paste;
// null for any other index or when the operation cannot be made.
TAbstrEditor* KVCreateEditObject(TAbstrUndoBuffer* undo, TAbstrFactory* factory, int index) noexcept;

// Deletes the operations, index 6 first down to 0, then the clipboard.
void KVReleaseEditObjects() noexcept;
