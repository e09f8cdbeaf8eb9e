// The event filter that the edit operations consult: whether filtering is
// on, and a look at each note track before Cut or Paste changes its events.
// Filtering is off until the user turns it on, and then narrows nothing the
// operations do themselves: it only counts the tracks it was shown.
#pragma once

#include "abstreventfilter.h"

class TAbstrFactory;

class TKVEventFilter : public TAbstrEventFilter {
public:
    void Reserved() override {}
    bool IsEnabled() override { return Enabled; }
    void PrepareTrack(TAbstrParameters* track) override;

    void SetEnabled(bool on) { Enabled = on; }
    int PreparedTracks() const { return Prepared; }

private:
    bool Enabled = false;
    int Prepared = 0;
};
