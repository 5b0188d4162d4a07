// Colour descriptions of the configuration file; od_color_config itself is
// in doorkit.h.
#pragma once

#include "kit/doorkit.h"

// The colour words a host program left empty, filled with the kit's own.
void colour_fill_words(ODControl &ctl);
