// The exports through which the factory finds and opens the general editor
// view. No exception leaves them.
#include "abstrfactory.h"
#include "child.h"
#include "kvexport.h"

KV_EXPORT const char* GetViewName()
{
    return "General Editor";
}

// "gen0", the first letter in the low byte.
KV_EXPORT int GetUniqueID()
{
    return 0x306E6567;
}

KV_EXPORT TAbstrMusicForm* CreateView(TAbstrFactory* factory, TAbstrMusicObject* obj, int viewIndex)
{
    return kvOpenGeneralView(factory, obj, viewIndex, true);
}

KV_EXPORT TAbstrMusicForm* RestoreView(TAbstrFactory* factory, TAbstrMusicObject* obj, int viewIndex)
{
    return kvOpenGeneralView(factory, obj, viewIndex, false);
}
