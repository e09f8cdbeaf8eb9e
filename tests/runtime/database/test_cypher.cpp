// The text cipher and its big numbers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "bignumber.h"
#include "cypher.h"
#include "dbconnect.h"

namespace {

// Blowfish's published subkeys (the first 18 words of pi's fraction); with
// them and the full key schedule the state must encipher as Blowfish does,
// which checks the substitution tables and the rounds.
const uint32_t PiSubkeys[18] = {
    0x243F6A88, 0x85A308D3, 0x13198A2E, 0x03707344, 0xA4093822, 0x299F31D0, 0x082EFA98, 0xEC4E6C89, 0x452821E6,
    0x38D01377, 0xBE5466CF, 0x34E90C6C, 0xC0AC29B7, 0xC97C50DD, 0x3F84D5B5, 0xB5470917, 0x9216D5D9, 0x8979FB1B,
};

// Multiplying by 0x01010101 repeats the key byte in all four bytes of a word. Each subkey is
// therefore XORed with a key of identical bytes, as for the eight-byte keys of the test vectors
// below.
std::unique_ptr<CypherState> standardBlowfish(uint8_t keyByte)
{
    auto s = std::make_unique<CypherState>();
    CypherLoadInitialTables(*s);
    for (int i = 0; i < 18; ++i)
        s->P[i] = PiSubkeys[i] ^ (uint32_t(keyByte) * 0x01010101u);
    // The block starts at zero and carries each output into the next call. Each encryption already
    // uses the subkeys replaced before it, as the key schedule requires.
    uint32_t block[2] = {0, 0};
    for (int i = 0; i < 18; i += 2) {
        CypherEncipherBlocks(*s, block, 1);
        s->P[i] = block[0];
        s->P[i + 1] = block[1];
    }
    // The four tables are then refilled in order S0 to S3, going on from the same chained block.
    for (uint32_t* table : {s->S0, s->S1, s->S2, s->S3}) {
        for (int j = 0; j < 256; j += 2) {
            CypherEncipherBlocks(*s, block, 1);
            table[j] = block[0];
            table[j + 1] = block[1];
        }
    }
    return s;
}

TEST(Cypher, TheTablesAndRoundsAreBlowfishs)
{
    CypherState initial{};
    CypherLoadInitialTables(initial);
    // These check entries of the tables as loaded, before any key is applied.
    EXPECT_EQ(initial.S0[0], 0xD1310BA6u);
    EXPECT_EQ(initial.S1[0], 0x4B7A70E9u);
    EXPECT_EQ(initial.S2[0], 0xE93D5A68u);
    EXPECT_EQ(initial.S3[255], 0x3AC372E6u);

    struct Case {
        uint8_t key;
        uint32_t plain;
        uint32_t left, right;
    };
    // The published test vectors for the keys of eight 0x00 and eight 0xFF bytes.
    const Case cases[] = {{0x00, 0x00000000, 0x4EF99745, 0x6198DD78}, {0xFF, 0xFFFFFFFF, 0x51866FD5, 0xB85ECB8A}};
    for (const Case& c : cases) {
        auto s = standardBlowfish(c.key);
        uint32_t block[2] = {c.plain, c.plain};
        CypherEncipherBlocks(*s, block, 1);
        EXPECT_EQ(block[0], c.left) << int(c.key);
        EXPECT_EQ(block[1], c.right) << int(c.key);
        // Deciphering with the same state must give back both plain words.
        CypherDecipherBlocks(*s, block, 1);
        EXPECT_EQ(block[0], c.plain);
        EXPECT_EQ(block[1], c.plain);
    }
}

TEST(Cypher, BlocksComeBackAfterEncipheringAndDeciphering)
{
    auto s = std::make_unique<CypherState>();
    const uint8_t key[] = {'K', 'o', 'r', 0xE9, 'v'};  // a byte above 127 too
    CypherSetKey(*s, key, sizeof key);
    // Three blocks use the first six words; the seventh is left for the check that it stays
    // untouched.
    uint32_t words[7] = {0, 1, 0xFFFFFFFF, 0x12345678, 42, 43, 0xDEADBEEF};
    uint32_t copy[7];
    std::memcpy(copy, words, sizeof words);
    CypherEncipherBlocks(*s, words, 3);
    EXPECT_NE(std::memcmp(words, copy, 6 * sizeof(uint32_t)), 0);
    EXPECT_EQ(words[6], copy[6]) << "the odd word is not touched";
    CypherDecipherBlocks(*s, words, 3);
    EXPECT_EQ(std::memcmp(words, copy, sizeof words), 0);
}

TEST(Cypher, TheKeyIsMixedIntoTheSubkeysAsTheyAre)
{
    const uint8_t key[] = "secret";
    auto a = std::make_unique<CypherState>();
    auto b = std::make_unique<CypherState>();
    CypherSetKey(*a, key, 6);
    CypherSetKey(*b, key, 6);
    // Two fresh states keyed the same way come out identical.
    EXPECT_EQ(std::memcmp(a.get(), b.get(), sizeof(CypherState)), 0);

    const uint8_t other[] = "other";
    auto fresh = std::make_unique<CypherState>();
    CypherSetKey(*fresh, other, 5);
    // A keys first with "secret" and then with "other", yet it differs from a state keyed only
    // with "other". So a new key is mixed into the subkeys and tables already there, not into
    // freshly loaded ones.
    CypherSetKey(*a, other, 5);
    EXPECT_NE(std::memcmp(a.get(), fresh.get(), sizeof(CypherState)), 0);

    CypherState initial{};
    CypherLoadInitialTables(initial);
    EXPECT_EQ(std::memcmp(fresh->S1, initial.S1, sizeof initial.S1), 0) << "only the first and third table change";
    EXPECT_EQ(std::memcmp(fresh->S3, initial.S3, sizeof initial.S3), 0);
    EXPECT_NE(std::memcmp(fresh->S0, initial.S0, sizeof initial.S0), 0);
    EXPECT_NE(std::memcmp(fresh->S2, initial.S2, sizeof initial.S2), 0);

    auto empty = std::make_unique<CypherState>();
    // Null, zero and negative key lengths are only required not to crash; SUCCEED records that the
    // test got here.
    CypherSetKey(*empty, nullptr, 0);  // mixes in zero words
    CypherSetKey(*fresh, key, -3);
    SUCCEED();
}

TEST(Cypher, TextsComeBackThroughTheBase81Number)
{
    EXPECT_EQ(CypherAlphabet().size(), 81);
    struct Case {
        const char* text;
        const char* back;
    };
    // A null back means the text must come back unchanged. The long run of z checks a value that
    // needs many words.
    const Case cases[] = {
        {"Korvane", "Korvane"},
        {"", ""},
        {"1", "1"},
        {"00AB", "AB"},      // leading zero digits are lost
        {"A B~C", "A0B0C"},  // characters outside the alphabet count as 0
        {"zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", nullptr},
    };
    for (const Case& c : cases) {
        BigNumber n;
        TextToBigNumber(QString::fromLatin1(c.text), n);
        QString back;
        BigNumberToText(back, n);
        EXPECT_EQ(back, QString::fromLatin1(c.back ? c.back : c.text)) << c.text;
        // BigNumberToText uses the number up, so it must end at zero or below.
        EXPECT_FALSE(n.IsGreaterThan(0)) << "the number ends at 0";
    }
}

TEST(Cypher, TheConnectionEnciphersAndDeciphersTexts)
{
    TDBConnect connection;
    connection.SetCipherKey(QStringLiteral("a key for the test only"));
    // 51 characters need eleven words: the odd top word stays as it is.
    for (const char* text : {"KVUser", "p@ss/Word-123", "z", "Zyxwvutsrqponmlkjihgfedcba9876543210ABCDEFGHIJKLMNO"}) {
        QString t = QString::fromLatin1(text);
        connection.EncipherText(t);
        EXPECT_NE(t, QString::fromLatin1(text));
        connection.DecipherText(t);
        EXPECT_EQ(t, QString::fromLatin1(text));
    }
}

TEST(BigNumber, StartsWithTenWords)
{
    // The magnitude 5 and the sign -1 are kept apart, and ten words exist from the start.
    BigNumber n(-5);
    EXPECT_EQ(n.Count(), 10);
    EXPECT_EQ(n.Word(0), 5u);
    EXPECT_EQ(n.Sign(), -1);
    EXPECT_EQ(BigNumber(BigNumber::MaxOperand).Word(0), 0xFFFFFFFFu);
}

TEST(BigNumber, CarriesGrowTheNumber)
{
    // Ten multiplications still fit in ten words, with the top word in use. The eleventh carries
    // into a new word, so Count grows to 11.
    BigNumber n(1);
    for (int i = 0; i < 10; ++i)
        n.MultiplySmall(BigNumber::MaxOperand);
    EXPECT_EQ(n.Count(), 10);
    EXPECT_NE(n.Word(9), 0u);
    n.MultiplySmall(BigNumber::MaxOperand);
    EXPECT_EQ(n.Count(), 11);

    // Adding 1 to MaxOperand clears word 0 and carries 1 into word 1 without growing the number.
    BigNumber m(BigNumber::MaxOperand);
    m.AddSmall(1);
    EXPECT_EQ(m.Word(0), 0u);
    EXPECT_EQ(m.Word(1), 1u);
    EXPECT_EQ(m.Count(), 10);

    // 1000 / 81 leaves 12 in word 0; 12 % 5 gives 2, and RemainderSmall leaves the number as it
    // is.
    BigNumber d(1000);
    d.DivideSmall(81);
    EXPECT_EQ(d.Word(0), 12u);
    EXPECT_EQ(d.RemainderSmall(5), 2);
    EXPECT_EQ(d.Count(), 10);

    BigNumber a(7);
    // Assign takes n's size of 11 words as well as its value.
    a.Assign(n);
    EXPECT_EQ(a.Count(), 11);
    EXPECT_TRUE(a.IsGreaterThan(BigNumber::MaxOperand));
}

TEST(BigNumber, OperandsOutOfRangeRaiseTheOperationsMessage)
{
    // One past MaxOperand is the smallest size refused, tested with both signs.
    const int64_t tooLarge = BigNumber::MaxOperand + 1;
    struct Case {
        const char* message;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"BigNumber Initialization Error", [=] { BigNumber n(tooLarge); }},
        {"BigNumber Initialization Error", [=] { BigNumber n(-tooLarge); }},
        {"BigNumber Addition Error", [=] { BigNumber(1).AddSmall(tooLarge); }},
        {"BigNumber Multiplication Error", [=] { BigNumber(1).MultiplySmall(-tooLarge); }},
        {"BigNumber Division Error", [=] { BigNumber(1).DivideSmall(tooLarge); }},
        {"BigNumber Division Error", [] { BigNumber(1).DivideSmall(0); }},
        {"BigNumber Division Error", [] { BigNumber(1).RemainderSmall(0); }},
        {"BigNumber overflow error",
         [] {
             BigNumber n;
             // 40000 Grow calls must end in the overflow error, while the loop below reaches 32767
             // words without one.
             for (int i = 0; i < 40000; ++i)
                 n.Grow();
         }},
    };
    for (const Case& c : cases) {
        try {
            c.run();
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const EBigNumberError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    BigNumber n;
    // From 10 words, 32757 Grow calls of one word each reach exactly 32767.
    for (int i = 10; i < 32767; ++i)
        n.Grow();
    EXPECT_EQ(n.Count(), 32767);
}

}  // namespace
