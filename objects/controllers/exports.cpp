// The exports of the controller track module KV06Controllers: the kind's id,
// flag word, display name, creator and help.
#include "controllerparms.h"
#include "kvexport.h"
#include "kvobjectplugin.h"

using kvcontrollers::TTrackParms;

namespace {
const char* const kDisplayName = "Midi Controllers";
const char* const kHelpTopic = "Help\\Korvane5.chm::/MIDIControllers.htm";
}  // namespace

KV_EXPORT int GetUniqueID()
{
    return kvcontrollers::kControllerTypeID;
}

KV_EXPORT int GetObjectFlags()
{
    return kvcontrollers::kControllerFlags;
}

KV_EXPORT const char* GetObjectName()
{
    return kDisplayName;
}

KV_EXPORT TAbstrParameters* CreateObject(TAbstrFactory* factory)
{
    return kvplugin::CreateParameters<TTrackParms>(factory, kvcontrollers::kControllerTypeID,
                                                   kvcontrollers::kControllerFlags);
}

KV_EXPORT void ShowHelp()
{
    kvplugin::ShowHelpTopic(kHelpTopic);
}
