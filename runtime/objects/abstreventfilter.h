// The event filter handed to every edit operation, the "EventFilter" service.
#pragma once

#include "kvexport.h"

class TAbstrParameters;

class KV_API TAbstrEventFilter {
public:
    virtual void Reserved() = 0;  // not called by the system
    virtual bool IsEnabled() = 0;
    virtual void PrepareTrack(TAbstrParameters* track) = 0;  // a note track, before its events change

protected:
    ~TAbstrEventFilter() = default;
};
