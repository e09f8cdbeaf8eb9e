// The exports of the layer group module KVLayerGroup.
#include "algoparms.h"
#include "kvexport.h"
#include "kvobjectplugin.h"

using namespace kvlayers;

// The same id CreateObject passes to the new group.
KV_EXPORT int GetUniqueID() { return kLayR; }
KV_EXPORT int GetObjectFlags() { return kLayerFlags; }
KV_EXPORT const char* GetObjectName() { return "Basic Layers Group"; }
// Each call makes a new layer group with this module's id and flag word.
KV_EXPORT TAbstrParameters* CreateObject(TAbstrFactory* factory)
{
    return kvplugin::CreateParameters<TAlgoParms>(factory, kLayR, kLayerFlags);
}
KV_EXPORT void ShowHelp() { kvplugin::ShowHelpTopic("Help\\Korvane5.chm::/LayersComp.htm"); }
