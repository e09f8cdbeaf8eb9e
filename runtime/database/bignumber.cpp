/*
 * Keeps an unsigned multiword integer with its least significant word first. Each operation takes
 * the magnitude of an operand of at most 32 bits, so every intermediate fits in 64 bits. A carry
 * beyond the last word adds a word through Grow, up to a limit that keeps the count within int16.
 */
#include "bignumber.h"

namespace {

const char* const InitializationError = "BigNumber Initialization Error";
const char* const AdditionError = "BigNumber Addition Error";
const char* const MultiplicationError = "BigNumber Multiplication Error";
const char* const DivisionError = "BigNumber Division Error";
const char* const OverflowError = "BigNumber overflow error";

const int InitialWords = 10;
const int MaxWords = 32767;  // the word count is a signed 16-bit number

// The limit is 2^32-1, so a word times an operand plus a carry stays below 2^64.
bool isOperand(int64_t v) { return v >= -BigNumber::MaxOperand && v <= BigNumber::MaxOperand; }

// The sign is recorded only by the constructor; the arithmetic uses only magnitudes.
uint64_t magnitude(int64_t v) { return v < 0 ? uint64_t(-v) : uint64_t(v); }

}  // namespace

const int64_t BigNumber::MaxOperand = 4294967295LL;

BigNumber::BigNumber(int64_t value) : Words(InitialWords, 0)
{
    if (!isOperand(value))
        throw EBigNumberError(InitializationError);
    Words[0] = uint32_t(magnitude(value));
    SignValue = value < 0 ? -1 : 1;
}

void BigNumber::Assign(const BigNumber& other)
{
    Words = other.Words;
    SignValue = other.SignValue;
}

void BigNumber::AddSmall(int64_t value)
{
    if (!isOperand(value))
        throw EBigNumberError(AdditionError);
    uint64_t carry = magnitude(value);
    // The loop stops as soon as the carry is zero: 0xFFFFFFFF + 1 leaves word 0 at 0 and carries 1
    // into word 1.
    for (size_t i = 0; i < Words.size() && carry; ++i) {
        const uint64_t sum = uint64_t(Words[i]) + carry;
        Words[i] = uint32_t(sum);
        carry = sum >> 32;
    }
    if (carry) {
        // A carry past the last word needs a new top word.
        Grow();
        Words.back() = uint32_t(carry);
    }
}

void BigNumber::MultiplySmall(int64_t factor)
{
    if (!isOperand(factor))
        throw EBigNumberError(MultiplicationError);
    const uint64_t m = magnitude(factor);
    uint64_t carry = 0;
    for (uint32_t& word : Words) {
        // At most (2^32-1)^2 + 2^32-1 < 2^64: no overflow.
        const uint64_t p = uint64_t(word) * m + carry;
        word = uint32_t(p);
        carry = p >> 32;
    }
    if (carry) {
        Grow();
        Words.back() = uint32_t(carry);
    }
}

void BigNumber::DivideSmall(int64_t divisor)
{
    if (divisor == 0 || !isOperand(divisor))
        throw EBigNumberError(DivisionError);
    const uint64_t d = magnitude(divisor);
    uint64_t remainder = 0;
    // Works from the top word down. Since the remainder is below d ≤ 2^32-1, shifting it left 32
    // bits stays within 64 bits. Words [0, 1], which is 2^32, divided by 2 give word 1 = 0 with
    // remainder 1, then word 0 = 2^32 / 2 = 2^31.
    for (size_t i = Words.size(); i-- > 0;) {
        const uint64_t part = (remainder << 32) | Words[i];
        Words[i] = uint32_t(part / d);
        remainder = part % d;
    }
}

int64_t BigNumber::RemainderSmall(int64_t divisor) const
{
    if (divisor == 0 || !isOperand(divisor))
        throw EBigNumberError(DivisionError);
    const uint64_t d = magnitude(divisor);
    uint64_t remainder = 0;
    for (size_t i = Words.size(); i-- > 0;)
        remainder = ((remainder << 32) | Words[i]) % d;
    return int64_t(remainder);
}

bool BigNumber::IsGreaterThan(int64_t value) const
{
    // Word 0 decides only when every higher word is zero.
    for (size_t i = 1; i < Words.size(); ++i)
        if (Words[i] != 0)
            return true;
    return int64_t(Words[0]) > value;
}

void BigNumber::Grow()
{
    // Throws once the count reaches 32767, so Count and GetWords always fit in int16.
    if (Words.size() >= size_t(MaxWords))
        throw EBigNumberError(OverflowError);
    Words.push_back(0);
}

void BigNumber::GetWords(uint32_t*& words, int16_t& count)
{
    // The pointer refers to the vector's storage and may be invalidated by the next Grow.
    words = Words.data();
    count = int16_t(Words.size());
}
