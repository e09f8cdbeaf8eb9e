#include "kvmaxmidi.h"

#include <memory>

#include "maxmidi.h"
#include "maxmidismf.h"

// Both objects live until the library is unloaded; nothing escapes to the
// loader but null.

namespace {
bool withoutDevices = false;
}  // namespace

void KV_SetWithoutDevices(int on) { withoutDevices = on != 0; }

TMaxMidi* KV_GetMaxMidi()
{
    try {
        static const std::unique_ptr<TMaxMidi> midi =
            withoutDevices ? std::make_unique<TMaxMidi>(KVMaxMidiSetup{}) : std::make_unique<TMaxMidi>();
        return midi.get();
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
