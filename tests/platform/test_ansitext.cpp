// The Windows-1252 texts of state blocks and project records: the bytes of
// the typographic characters, every byte read and written back unchanged,
// Latin-1 bytes as before, and the characters the code page cannot store.
#include <gtest/gtest.h>

#include "ansitext.h"

// Checks the conversions between QString and Windows-1252 bytes: kvToAnsi encodes, kvFromAnsi
// decodes, kvUnstorableCharacters lists what encoding would lose, and kvAsStored and kvStoredAsIs
// give what a save returns and whether that equals the input; each case runs under SCOPED_TRACE so
// a failure names it.
TEST(AnsiText, TypographicCharactersAreTheirWindowsBytes)
{
    struct Case {
        const char* name;
        QString text;
        QByteArray bytes;
    } cases[] = {
        {"quotes, dash and euro", QStringLiteral(u"\u201Cdolce\u201D \u2013 5 \u20AC"),
         QByteArray("\x93" "dolce" "\x94" " " "\x96" " 5 " "\x80")},
        {"single quotes, ellipsis, em dash", QStringLiteral(u"\u2018a\u2019\u2026\u2014"),
         QByteArray("\x91" "a" "\x92" "\x85" "\x97")},
        {"the last of the table", QStringLiteral(u"\u0178\u017E\u0153\u2122"), QByteArray("\x9F\x9E\x9C\x99")},
        {"Latin-1 letters as before", QStringLiteral(u"D\u00E9j\u00E0 \u00A0\u00FF\u00A9"),
         QByteArray("D\xE9j\xE0 \xA0\xFF\xA9")},
        {"plain ASCII", QStringLiteral("Meter 1"), QByteArray("Meter 1")},
        {"beyond the code page: one ? each", QStringLiteral(u"a\u2192b\u266B") + QString::fromUcs4(U"\U0001D11E", 1),
         QByteArray("a?b??")},
        {"control characters the code page gives other meanings",
         QStringLiteral(u"\u0080\u0093"), QByteArray("??")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing spaced hex dumps rather than raw arrays makes a failure print the differing
        // bytes readably.
        EXPECT_EQ(kvToAnsi(c.text).toHex(' '), c.bytes.toHex(' '));
    }
}

TEST(AnsiText, EveryByteReadsBackAsTheSameByte)
{
    QByteArray all;
    // The bytes 1 to 255, so each byte sits at index byte minus 1 in the decoded text, e.g. 0x80
    // at 0x7F.
    for (int b = 1; b < 256; ++b)
        all.append(char(b));
    const QString text = kvFromAnsi(all);
    ASSERT_EQ(text.size(), 255);
    EXPECT_EQ(text.at(0x80 - 1), QChar(0x20AC));
    EXPECT_EQ(text.at(0x96 - 1), QChar(0x2013));
    EXPECT_EQ(text.at(0x81 - 1), QChar(0x81));  // undefined in the code page: kept
    EXPECT_EQ(text.at(0xE9 - 1), QChar(0xE9));
    // Encoding the decoded text gives every byte back, including the undefined ones kept as their
    // control characters.
    EXPECT_EQ(kvToAnsi(text), all);
    EXPECT_EQ(kvUnstorableCharacters(text), QString());
}

TEST(AnsiText, UnstorableCharactersAreListedOnceInOrder)
{
    EXPECT_EQ(kvUnstorableCharacters(QStringLiteral(u"\u201Cok\u201D \u20AC")), QString());
    // Each character is listed once, in order of first appearance: the note appears twice but
    // comes once, before the arrow.
    EXPECT_EQ(kvUnstorableCharacters(QStringLiteral(u"\u266Ba\u2192\u266B")), QStringLiteral(u"\u266B\u2192"));
    const QString clef = QString::fromUcs4(U"\U0001D11E", 1);
    // A character outside the BMP is two UTF-16 units yet is listed as one whole character, once.
    EXPECT_EQ(kvUnstorableCharacters(clef + clef), clef);
}

// What a save gives back, including the texts the code page holds as they
// are (returned without a copy) and those the check must not pass over.
TEST(AnsiText, AsStoredIsWhatTheFileGivesBack)
{
    struct Case {
        const char* name;
        QString text;
        // The text a save followed by a load is expected to give back.
        QString stored;
    } cases[] = {
        {"plain", QStringLiteral("Habanera\nline 2"), QStringLiteral("Habanera\nline 2")},
        {"Latin-1 letters", QStringLiteral(u"D\u00E9j\u00E0 \u00FF"), QStringLiteral(u"D\u00E9j\u00E0 \u00FF")},
        {"typographic characters", QStringLiteral(u"\u201Cdolce\u201D"), QStringLiteral(u"\u201Cdolce\u201D")},
        {"Greek", QStringLiteral(u"Habanera\u03B1\u03B2"), QStringLiteral("Habanera??")},
        {"a control the code page gives a meaning", QStringLiteral(u"a\u0093b"), QStringLiteral("a?b")},
        {"undefined bytes' controls kept", QStringLiteral(u"a\u0081b"), QStringLiteral(u"a\u0081b")},
        {"a zero ends the field", QStringLiteral("ab") + QChar(0) + QStringLiteral("cd"), QStringLiteral("ab")},
        {"a last character beyond the page", QStringLiteral(u"abc\u2192"), QStringLiteral("abc?")},
        {"empty", QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kvAsStored(c.text), c.stored);
        // kvStoredAsIs holds exactly when the stored text equals the input.
        EXPECT_EQ(kvStoredAsIs(c.text), c.stored == c.text);
        // A zero changes the stored text by cutting it short but is not listed as unstorable, so a
        // text holding a zero yields an empty list.
        EXPECT_EQ(kvUnstorableCharacters(c.text).isEmpty(), c.stored == c.text || c.text.contains(QChar(0)));
    }
}
