// The export through which the factory lists the Edit menu's operations;
// the operations go when the module is unloaded.
#include "kvexport.h"
#include "kveditobjects.h"

namespace {

struct TReleaseAtUnload {
    ~TReleaseAtUnload() { KVReleaseEditObjects(); }
} releaseAtUnload;

}  // namespace

KV_EXPORT TAbstrEditor* CreateEditObject(TAbstrUndoBuffer* undo, TAbstrFactory* factory, int index)
{
    return KVCreateEditObject(undo, factory, index);
}
