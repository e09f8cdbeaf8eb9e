// A composition environment whose MapVariable gives the start value, as an
// uncontrolled variable gets, or keeps the value as a constraint answering 0
// does, and remembers the flags it saw. Nothing else is used by the harmony.
#pragma once

#include "fakecompenv.h"

class FakeMapEnvironment : public FakeCompEnvironment {
public:
    bool KeepValue = false;  // act as a constraint chain that answered 0
    uint32_t FlagsSeen = 0;
    int MapCalls = 0;

    int32_t MapVariable(TVariableProperties& v) override
    {
        ++MapCalls;
        FlagsSeen = v.Flags;
        if (KeepValue)
            return v.Value;
        v.PreviousValue = v.Value;
        v.Value = v.SetStart;
        v.Flags &= ~vfJustReset;
        return v.Value;
    }
};
