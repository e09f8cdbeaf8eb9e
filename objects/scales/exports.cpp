// The exports of the scale track module KV11Scales: the kind's id, flag
// word, display name, creator and help.
#include "kvexport.h"
#include "kvobjectplugin.h"
#include "scaleparms.h"

using kvscales::TScaleParms;

namespace {
const char* const kDisplayName = "Scale";
const char* const kHelpTopic = "Help\\Korvane5.chm::/ScalesComp.htm";
}  // namespace

KV_EXPORT int GetUniqueID()
{
    return kvscales::kScaleTypeID;
}

KV_EXPORT int GetObjectFlags()
{
    return kvscales::kScaleFlags;
}

KV_EXPORT const char* GetObjectName()
{
    return kDisplayName;
}

KV_EXPORT TAbstrParameters* CreateObject(TAbstrFactory* factory)
{
    return kvplugin::CreateParameters<TScaleParms>(factory, kvscales::kScaleTypeID, kvscales::kScaleFlags);
}

KV_EXPORT void ShowHelp()
{
    kvplugin::ShowHelpTopic(kHelpTopic);
}
