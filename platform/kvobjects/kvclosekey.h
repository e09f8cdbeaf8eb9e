// Escape closes a form as its close box does, whichever of its controls has
// the keyboard: the steps the form runs when it is closed (writing back what
// it holds, marking the composition) run at Escape too. The key is taken
// before the control sees it, as a control that swallows every key (a text
// box that lets only digits through, a list that opens with F4 alone) would
// otherwise keep the form open. A control that has a use of its own for
// Escape while something of it is open keeps that use: an open list, menu
// or completion takes the keys while it is open, a cell being edited in a
// grid or list is left unchanged, and the menu bar walked with the keyboard
// (after Alt) is left. The next Escape closes the form, also right after a
// menu of its menu bar was closed by Escape.
#pragma once

#include "kvexport.h"

class QWidget;

// Gives the window the key; a window given it once keeps that one.
KV_API void kvGiveCloseKey(QWidget* window);
