// The screen's custom cursors: the main program puts its cursor resources
// here at start (1 the pencil, 2 the brush, 3 the eraser) and the views and
// editor forms take them by number.
#pragma once

#include <QCursor>

#include "kvexport.h"

KV_API void kvSetScreenCursor(int index, const QCursor& cursor);
// The cursor of that number; the arrow when none was set.
KV_API QCursor kvScreenCursor(int index);
