// The exports of the note track module KV03Track: the kind's id, flag word,
// display name, creator and help, and the hit-test predicate event_in_range
// (declared with the track).
#include "kvexport.h"
#include "kvobjectplugin.h"
#include "trackparms.h"

using kvtrack::TTrackParms;

namespace {
const char* const kDisplayName = "Track";
const char* const kHelpTopic = "Help\\Korvane5.chm::/TrackComp.htm";
}  // namespace

KV_EXPORT int GetUniqueID()
{
    return kvtrack::kTrackTypeID;
}

KV_EXPORT int GetObjectFlags()
{
    return kvtrack::kTrackFlags;
}

KV_EXPORT const char* GetObjectName()
{
    return kDisplayName;
}

KV_EXPORT TAbstrParameters* CreateObject(TAbstrFactory* factory)
{
    return kvplugin::CreateParameters<TTrackParms>(factory, kvtrack::kTrackTypeID,
                                                   kvtrack::kTrackFlags);
}

KV_EXPORT void ShowHelp()
{
    kvplugin::ShowHelpTopic(kHelpTopic);
}
