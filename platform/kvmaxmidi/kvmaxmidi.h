// The getters through which the program, loading this library by name, gets
// the toolkit's two process-wide objects; null means failure.
#pragma once

#include "kvexport.h"

class TMaxMidi;
class TMaxMidiSMF;

KV_EXPORT TMaxMidi* KV_GetMaxMidi();
KV_EXPORT TMaxMidiSMF* KV_GetMaxMidiSMF(TMaxMidi* midi);
