// A test view module for the filers, captioned "General Editor" with the id
// "FVW0": a window on the root of a tree whose state block is the letters
// "VIEW" and its view index, and which keeps the state it is given
// (property "loadedState").
#include "abstrfactory.h"
#include "kvexport.h"
#include "rootview.h"
#include "typeid.h"

KV_EXPORT const char* GetViewName() { return "General Editor"; }
KV_EXPORT int GetUniqueID() { return kvTypeId("FVW0"); }

KV_EXPORT TAbstrMusicForm* CreateView(TAbstrFactory*, TAbstrMusicObject* obj, int viewIndex)
{
    return CreateRootView<RootView>(obj, viewIndex);
}

KV_EXPORT TAbstrMusicForm* RestoreView(TAbstrFactory*, TAbstrMusicObject* obj, int viewIndex)
{
    return RestoreRootView<RootView>(obj, viewIndex);
}
