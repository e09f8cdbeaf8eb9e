// The exports of the chord progression module KV04Chords: the kind's id, flag
// word, display name, creator and help.
#include "chordparms.h"
#include "kvexport.h"
#include "kvobjectplugin.h"

using kvchords::TChordParms;

namespace {
const char* const kDisplayName = "Chord Progression";
const char* const kHelpTopic = "Help\\Korvane5.chm::/ChordProg.htm";
}  // namespace

KV_EXPORT int GetUniqueID()
{
    return kvchords::kChordTypeID;
}

KV_EXPORT int GetObjectFlags()
{
    return kvchords::kChordFlags;
}

KV_EXPORT const char* GetObjectName()
{
    return kDisplayName;
}

KV_EXPORT TAbstrParameters* CreateObject(TAbstrFactory* factory)
{
    return kvplugin::CreateParameters<TChordParms>(factory, kvchords::kChordTypeID, kvchords::kChordFlags);
}

KV_EXPORT void ShowHelp()
{
    kvplugin::ShowHelpTopic(kHelpTopic);
}
