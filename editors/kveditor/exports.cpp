// The export through which the factory lists the Edit menu's operations;
// the operations go when the module is unloaded.
#include "kvexport.h"
#include "kveditobjects.h"

namespace {

struct TReleaseAtUnload {
    ~TReleaseAtUnload() { KVReleaseEditObjects(); }
};

}  // namespace

KV_EXPORT TAbstrEditor* CreateEditObject(TAbstrUndoBuffer* undo, TAbstrFactory* factory, int index)
{
    // Made at the first call, so later than the clipboard the operations
    // share: it goes before that clipboard does, which it empties.
    static TReleaseAtUnload releaseAtUnload;
    return KVCreateEditObject(undo, factory, index);
}
