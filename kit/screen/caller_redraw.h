// Drawing a saved screen on the caller's terminal again (a chat or the
// sysop's shell over): the screen writer's way of putting a screen back on
// the caller's side, as the console's side takes the saved model whole.
#pragma once

#include "kit/screen/caller_encoder.h"
#include "kit/screen/text_screen.h"

// Draws `screen`'s caller window on the caller's terminal again, through
// the encoder: after a clear when clearing is allowed, else over what is
// there (a plain-text terminal, which has no cursor moves, gets the lines
// again below). Leaves the caller's cursor and colour where the screen has
// them.
void caller_redraw(const TextScreen &screen, CallerEncoder &caller,
                   bool may_clear);
