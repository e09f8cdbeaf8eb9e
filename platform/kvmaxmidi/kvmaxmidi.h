// The getters through which the program, loading this library by name, gets
// the toolkit's two process-wide objects; null means failure.
#pragma once

#include "kvexport.h"

class TMaxMidi;
class TMaxMidiSMF;

// Non-zero before the first KV_GetMaxMidi: the toolkit has no ports at all,
// so that nothing opens a MIDI or audio device (the headless tool).
KV_EXPORT void KV_SetWithoutDevices(int on);
KV_EXPORT TMaxMidi* KV_GetMaxMidi();
KV_EXPORT TMaxMidiSMF* KV_GetMaxMidiSMF(TMaxMidi* midi);
