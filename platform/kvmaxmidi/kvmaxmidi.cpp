#include "kvmaxmidi.h"

#include "maxmidi.h"
#include "maxmidismf.h"

// Both objects live until the library is unloaded; nothing escapes to the
// loader but null.

TMaxMidi* KV_GetMaxMidi()
{
    try {
        static TMaxMidi midi;
        return &midi;
    } catch (...) {
        return nullptr;
    }
}

TMaxMidiSMF* KV_GetMaxMidiSMF(TMaxMidi*)
{
    try {
        static TMaxMidiSMF smf;
        return &smf;
    } catch (...) {
        return nullptr;
    }
}
