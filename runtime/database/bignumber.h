// An unsigned integer of any number of 32-bit words with the few operations
// by 32-bit operands that the text cipher's base-81 conversions need.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

// The big-number operations' errors, carrying the operation's message.
class EBigNumberError : public std::runtime_error {
public:
    explicit EBigNumberError(const char* what) : std::runtime_error(what) {}
};

class BigNumber {
public:
    // The largest magnitude an operand may have.
    static const int64_t MaxOperand;

    explicit BigNumber(int64_t value = 0);

    void Assign(const BigNumber& other);
    void AddSmall(int64_t value);
    void MultiplySmall(int64_t factor);
    void DivideSmall(int64_t divisor);
    int64_t RemainderSmall(int64_t divisor) const;
    bool IsGreaterThan(int64_t value) const;
    void Grow();
    void GetWords(uint32_t*& words, int16_t& count);

    int16_t Count() const { return int16_t(Words.size()); }
    int16_t Sign() const { return SignValue; }
    uint32_t Word(int index) const { return Words.at(size_t(index)); }

private:
    std::vector<uint32_t> Words;  // least significant first
    int16_t SignValue = 1;
};
