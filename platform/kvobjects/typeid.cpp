/*
 * Spells a type id low byte first, '?' standing for each unprintable byte.
 */
#include "typeid.h"

QString kvTypeIdText(int32_t id)
{
    QString text;
    for (int i = 0; i < 4; ++i) {
        const char c = char((uint32_t(id) >> (8 * i)) & 0xFF);
        text += (c >= 32 && c < 127) ? QChar(c) : QChar('?');
    }
    return text;
}
