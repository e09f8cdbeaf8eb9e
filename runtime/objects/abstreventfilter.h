// The event filter handed to every edit operation, the "EventFilter" service.
#pragma once

#include "kvexport.h"

class TAbstrMusicObject;

class KV_API TAbstrEventFilter {
public:
    virtual void PrepareTrack(TAbstrMusicObject* track) = 0;
    virtual bool IsEnabled() = 0;

protected:
    ~TAbstrEventFilter() = default;
};
