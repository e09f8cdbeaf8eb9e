// The texts that state blocks and project records hold (names, comments,
// labels) are stored in the Windows "ANSI" code page, Windows-1252, so that
// files move between the two platforms with their typographic characters.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include "kvexport.h"

// Each character as its Windows-1252 byte; one the code page cannot hold
// becomes "?" (one per character, also beyond the 16-bit range).
KV_API QByteArray kvToAnsi(const QString& text);
// Every byte is read: the five bytes the code page leaves undefined (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) become the control characters of the same number,
// which kvToAnsi writes back as the same bytes.
KV_API QString kvFromAnsi(const QByteArray& bytes);
// The same up to the first zero byte (all of it when there is none): a
// text field of a block or record.
KV_API QString kvFromAnsiUpToZero(const QByteArray& bytes);
// The characters of `text` that kvToAnsi cannot store, each once, in order
// of appearance; empty when the whole text can be stored.
KV_API QString kvUnstorableCharacters(const QString& text);
// True when the file gives `text` back as it is: every character has a
// byte, and there is no zero.
KV_API bool kvStoredAsIs(QStringView text);
// The text as the file gives it back: what kvToAnsi writes, read up to its
// first zero byte. An object that keeps this shows what a save stores.
KV_API QString kvAsStored(const QString& text);
