// The MIDI toolkit's port object (MIDI ports, play clock and filters). The
// program gets it first and hands it to the factory together with the
// standard-MIDI-file object; the ports part of this library fills it in.
#pragma once

#include "kvexport.h"

class KV_API TMaxMidi {
public:
    virtual ~TMaxMidi() = default;
};
