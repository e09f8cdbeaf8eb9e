// The note-value pictures shown by the quantise and base-duration buttons and
// their menus: dotted, plain and triplet notes from the whole to the
// thirty-second, drawn by the program as small black-on-transparent images.
#pragma once

#include <QImage>

#include "kvexport.h"

// The number of pictures: six note values, each dotted, plain and triplet.
constexpr int kvNotePictureCount = 18;

// Picture `image` (0 dotted whole, 1 whole, 2 whole triplet, 3 dotted half ...
// 17 thirty-second triplet) of side x side pixels; a null image for an index
// outside the list.
KV_API QImage kvNotePicture(int image, int side = 20);
