// A preset taken into an object: the same rule for the view's "Load
// Preset..." and for the command-line tool.
#pragma once

#include <QByteArray>

#include "kvexport.h"

class TAbstrParameters;

// Gives the object a preset's state block in place of its own: its settings
// and its events become the preset's, never the preset's added to its own,
// while the instrument it plays on (device, channel, patch and switches)
// stays its own. False when the object's reader refused the block (damaged,
// or of a layout the kind does not read): the object then keeps its state.
KV_API bool kvLoadPreset(TAbstrParameters& parms, QByteArray preset);

// The object's state block as it writes it; empty when it writes none. For
// a watch or a comparison before and after an edit: writing the
// composition's block counts as saving it, so the composition's changed mark
// is put back as it was.
KV_API QByteArray kvParametersState(const TAbstrParameters& parms);
