// The event iterator base: returned by GetTMEventEnumerator, deleted by the
// caller.
#pragma once

#include "abstrparameters.h"
#include "kvexport.h"

class KV_API TMEIterator {
public:
    virtual ~TMEIterator() = default;
    virtual TMEvent* First() = 0;
    virtual TMEvent* Next() = 0;
    virtual TMEvent* Find(int time) = 0;  // first event at or after time
    virtual TMEvent* Current() = 0;
};
