// The exports of the composition module KV01Comp: the kind's id, flag word,
// display name, creator and help.
#include "compparms.h"
#include "kvexport.h"
#include "kvobjectplugin.h"

using kvcomp::TCompParms;

namespace {
const char* const kDisplayName = "Composition";
const char* const kHelpTopic = "Help\\Korvane5.chm::/CompComp.htm";
}  // namespace

KV_EXPORT int GetUniqueID()
{
    return kvcomp::kCompTypeID;
}

KV_EXPORT int GetObjectFlags()
{
    return kvcomp::kCompFlags;
}

KV_EXPORT const char* GetObjectName()
{
    return kDisplayName;
}

KV_EXPORT TAbstrParameters* CreateObject(TAbstrFactory* factory)
{
    return kvplugin::CreateParameters<TCompParms>(factory, kvcomp::kCompTypeID, kvcomp::kCompFlags);
}

KV_EXPORT void ShowHelp()
{
    kvplugin::ShowHelpTopic(kHelpTopic);
}
