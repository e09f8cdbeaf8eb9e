// Windows-1252 texts: see ansitext.h.
#include "ansitext.h"

#include <QList>
#include <QStringView>

namespace {

// The characters of bytes 0x80 to 0x9F; the undefined ones keep their own
// number. The other bytes are the characters of the same number.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The byte of a character, or -1 when the code page has none.
int byteOf(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return int(c);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == c)
            return 0x80 + i;
    return -1;
}

template <class Each>
void forEachCharacter(const QString& text, Each each)
{
    for (const char32_t c : QStringView(text).toUcs4())
        each(c);
}

}  // namespace

QByteArray kvToAnsi(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    forEachCharacter(text, [&](char32_t c) {
        const int b = byteOf(c);
        bytes.append(b < 0 ? '?' : char(b));
    });
    return bytes;
}

QString kvFromAnsi(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = uint8_t(ch);
        text.append(QChar(b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : char16_t(b)));
    }
    return text;
}

QString kvFromAnsiUpToZero(const QByteArray& bytes)
{
    const int end = int(bytes.indexOf('\0'));
    return kvFromAnsi(end < 0 ? bytes : bytes.left(end));
}

// Long texts (the letter scan's) are checked at every edit: the common case
// is one pass over the units, without a copy.
bool kvStoredAsIs(QStringView text)
{
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if ((u != 0 && u < 0x80) || (u >= 0xA0 && u <= 0xFF))
            continue;
        // A zero ends the field; half of a pair has no byte.
        if (u == 0 || byteOf(u) < 0)
            return false;
    }
    return true;
}

QString kvUnstorableCharacters(const QString& text)
{
    if (kvStoredAsIs(text))
        return QString();
    QString found;
    forEachCharacter(text, [&](char32_t c) {
        if (byteOf(c) >= 0)
            return;
        const QString one = QString::fromUcs4(&c, 1);
        if (!found.contains(one))
            found += one;
    });
    return found;
}

QString kvAsStored(const QString& text)
{
    if (kvStoredAsIs(text))
        return text;
    return kvFromAnsiUpToZero(kvToAnsi(text));
}
