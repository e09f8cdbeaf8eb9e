// The exports of the tempo track module KV14Tempo: the kind's id, flag word,
// display name, creator and help.
#include "kvexport.h"
#include "kvobjectplugin.h"
#include "tempoparms.h"

using kvtempo::TTrackParms;

namespace {
const char* const kDisplayName = "Tempo Track";
const char* const kHelpTopic = "Help\\Korvane5.chm::/TempComp.htm";
}  // namespace

KV_EXPORT int GetUniqueID()
{
    return kvtempo::kTempoTypeID;
}

KV_EXPORT int GetObjectFlags()
{
    return kvtempo::kTempoFlags;
}

KV_EXPORT const char* GetObjectName()
{
    return kDisplayName;
}

KV_EXPORT TAbstrParameters* CreateObject(TAbstrFactory* factory)
{
    return kvplugin::CreateParameters<TTrackParms>(factory, kvtempo::kTempoTypeID, kvtempo::kTempoFlags);
}

KV_EXPORT void ShowHelp()
{
    kvplugin::ShowHelpTopic(kHelpTopic);
}
