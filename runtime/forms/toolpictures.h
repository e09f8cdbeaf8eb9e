// The small pictures of the program's picture buttons: the repository
// navigators, the note track window's Random and Ok, and the contour editor's
// tools. They are drawn by the program, so no bitmap files need shipping.
#pragma once

#include <QIcon>
#include <QImage>

#include "kvexport.h"

enum class TToolPicture {
    Insert,           // a plus
    Delete,           // a minus
    Edit,             // a triangle pointing up
    Refresh,          // a circular arrow
    Random,           // a die
    Ok,               // a green check mark
    DrawPrimary,      // a pencil over a melody line
    DrawSecondary,    // a pencil over a bar
    EraseSecondary,   // an eraser
    Reverse,          // arrows left and right
    Swap,             // arrows up and down
    InvertPrimary,    // a line and its mirror, dark
    InvertSecondary,  // a bar and its mirror, red
};

// The picture `which`, side x side pixels, on a transparent background.
KV_API QImage kvToolPicture(TToolPicture which, int side = 16);
KV_API QIcon kvToolIcon(TToolPicture which, int side = 16);
