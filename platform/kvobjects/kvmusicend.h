// Where the music of a tree stops: the latest end of the events of its
// objects, in ticks.
#pragma once

#include <cstdint>

#include "kvexport.h"

class TAbstrMusicObject;

// The latest end (start plus duration) of the events of the objects in the
// tree under root, those whose flag word has any of `skipFlags` left out; an
// event without duration still takes its own tick. 0 for a tree without
// events.
KV_API int64_t kvMusicEnd(TAbstrMusicObject* root, int skipFlags);
