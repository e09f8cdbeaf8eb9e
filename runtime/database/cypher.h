// The text cipher: a 64-bit block cipher of the Blowfish family over the
// 32-bit words of a base-81 number, so that a text enciphers to a text.
#pragma once

#include <QString>
#include <cstdint>

class BigNumber;

struct CypherState {
    uint32_t S0[256];
    uint32_t S1[256];
    uint32_t S2[256];
    uint32_t S3[256];
    uint32_t P[18];
};

// The process-wide state, all zero until a key is set.
CypherState& ProcessCypherState();
// The process-wide work number of the text conversions.
BigNumber& ProcessWorkNumber();

// Copies Blowfish's published initial substitution tables into the state.
void CypherLoadInitialTables(CypherState& state);
// Mixes the key into the state's subkeys as they are (they are not reset), so
// a second key on the same state gives another state than on a fresh one.
void CypherSetKey(CypherState& state, const uint8_t* key, int16_t length);
// Block k is the pair of words 2k (left) and 2k + 1 (right).
void CypherEncipherBlocks(const CypherState& state, uint32_t* words, int blocks);
void CypherDecipherBlocks(const CypherState& state, uint32_t* words, int blocks);

// The cipher's alphabet of 81 characters; the character at d is the digit d.
const QString& CypherAlphabet();
void TextToBigNumber(const QString& text, BigNumber& number);
void BigNumberToText(QString& text, BigNumber& number);

// Text in, text out on the process-wide state and work number.
void CypherEncipherText(QString& text);
void CypherDecipherText(QString& text);
