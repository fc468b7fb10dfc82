// INI document, byte helpers: name folding, hashing and comparison, run scans, cuts and copies.
#pragma once

#include "mgbk.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define MINI_SSE2 1
#endif

// Used by the parser, the document model and the saves alike; inline because the parser and
// every lookup run them once per name.

// A function that must be inlined into its caller: the parser's states, so that the compiler
// sees the state each one returns and jumps from one state straight to the next.
#if defined(__GNUC__)
#define MINI_ALWAYS_INLINE inline __attribute__((always_inline))
#elif defined(_MSC_VER)
#define MINI_ALWAYS_INLINE __forceinline
#else
#define MINI_ALWAYS_INLINE inline
#endif

namespace MIniBytes {

// 2^32 divided by the golden ratio: multiplying by it spreads consecutive numbers over all bits.
constexpr uint32_t kGoldenRatio32 = 0x9E3779B1u;
constexpr uint32_t kMaxName = 255;    // names and values are looked up and written as at most this
constexpr uint32_t kTextPadding = 16; // LF bytes after the loaded text, see ScanRun

inline bool IsBlank(unsigned char c) {
    return c == ' ' || c == '\t';
}

// Names are compared and hashed eight bytes at a time: every lookup and every parsed key
// does it.

// Eight bytes with the ASCII letters A to Z folded onto a to z, each byte on its own (a byte
// from 0x80 up never changes), so the second byte of a GBK character is folded too.
inline uint64_t FoldWord(uint64_t word) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    const uint64_t low = word & ~kHigh;
    const uint64_t fromA = low + kOnes * (0x80 - 'A'); // high bit set where low >= "A"
    const uint64_t pastZ = low + kOnes * (0x7F - 'Z'); // high bit set where low > "Z"
    return word | (((fromA & ~pastZ & ~word) & kHigh) >> 2);
}

template <typename Word> inline uint64_t Load(const char* bytes) {
    Word word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// The end of a name that the whole words before it leave over: its last eight bytes when it
// has that many (some of them compared already), else all its bytes gathered into one word.
inline uint64_t TailWord(const char* name, uint32_t length) {
    if (length >= 8)
        return Load<uint64_t>(name + length - 8);
    uint64_t word = 0;
    if (length & 4)
        word = Load<uint32_t>(name + (length & 3));
    if (length & 2)
        word = (word << 16) | Load<uint16_t>(name + (length & 1));
    if (length & 1)
        word = (word << 8) | static_cast<unsigned char>(name[0]);
    return word;
}

// The first and the last sizeof(Word) bytes of a run of Word to 2 * sizeof(Word) bytes.
template <typename Word> inline void CopyEnds(char* to, const char* from, size_t length) {
    Word first;
    Word last;
    std::memcpy(&first, from, sizeof first);
    std::memcpy(&last, from + length - sizeof last, sizeof last);
    std::memcpy(to, &first, sizeof first);
    std::memcpy(to + length - sizeof last, &last, sizeof last);
}

// Copies a run of bytes. Most runs are a few bytes (names, " = ", values, line ends), where a
// string instruction or a library call costs more than the copy itself.
inline void CopyRun(char* to, const char* from, size_t length) {
    if (length > 16)
        std::memcpy(to, from, length);
    else if (length >= 8)
        CopyEnds<uint64_t>(to, from, length);
    else if (length >= 4)
        CopyEnds<uint32_t>(to, from, length);
    else if (length >= 2)
        CopyEnds<uint16_t>(to, from, length);
    else if (length == 1)
        *to = *from;
}

// Names match byte for byte with only the ASCII letters folded, the second byte of a GBK
// character included.
inline bool SameName(const char* a, const char* b, uint32_t length) {
    uint32_t i = 0;
    for (; i + 8 <= length; i += 8) {
        const uint64_t x = Load<uint64_t>(a + i);
        const uint64_t y = Load<uint64_t>(b + i);
        if (x != y && FoldWord(x) != FoldWord(y))
            return false;
    }
    if (i == length)
        return true;
    const uint64_t x = TailWord(a, length);
    const uint64_t y = TailWord(b, length);
    return x == y || FoldWord(x) == FoldWord(y);
}

inline uint32_t HashName(const char* name, uint32_t length) {
    constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    uint64_t hash = length;
    uint32_t i = 0;
    for (; i + 8 <= length; i += 8)
        hash = (hash ^ FoldWord(Load<uint64_t>(name + i))) * kMultiplier;
    if (i < length)
        hash = (hash ^ FoldWord(TailWord(name, length))) * kMultiplier;
    // The buckets take the low bits, which must depend on every byte. A product's bits depend
    // only on the factor's bits at or below them, so the high half, where the last bytes of a
    // name land ("Server0000", "Server0001"), is folded down and multiplied once more.
    hash = (hash ^ (hash >> 32)) * kMultiplier;
    return static_cast<uint32_t>(hash >> 32);
}

inline uint32_t KeyHash(uint32_t section, uint32_t nameHash) {
    uint32_t hash = nameHash ^ (section * kGoldenRatio32);
    return hash ^ (hash >> 15);
}

// Length without trailing blanks.
inline uint32_t WithoutTrailingBlanks(const char* text, uint32_t length) {
    while (length > 0 && IsBlank(static_cast<unsigned char>(text[length - 1])))
        --length;
    return length;
}

// Length of a parsed name or value as it is looked up and read: at most 255 bytes, cut between
// characters, without trailing blanks. length already ends at the run's first NUL byte, if it
// has one. The blanks after the text go before the cut: a last lone lead byte must not take the
// blank written after it as its trail byte, or a 255-byte name would read back one byte short.
inline uint32_t StoredLength(const char* text, uint32_t length) {
    length = WithoutTrailingBlanks(text, length);
    if (length <= kMaxName)
        return length;
    return WithoutTrailingBlanks(text, static_cast<uint32_t>(MGbkCut(text, length, kMaxName)));
}

// Whether a parsed run is read other than it stands: it holds a NUL byte (run then ends at the
// first one), or its stored length falls short of the run without trailing blanks. Such a name
// or value is written back whole until a write replaces it.
inline bool IsCutRun(const char* text, uint32_t run, uint32_t stored, bool holdsNul) {
    return holdsNul || (run > kMaxName && WithoutTrailingBlanks(text, run) != stored);
}

// The bytes that end the parser's runs: a section name, a key name, a value. A NUL byte ends
// the stored name or value but not the run, so the scans stop at it and go on.
constexpr unsigned char kEndsSection = 1;
constexpr unsigned char kEndsKey = 2;
constexpr unsigned char kEndsValue = 4;

#ifdef MINI_SSE2
inline uint32_t LowestBit(uint32_t mask) {
#if defined(__GNUC__)
    return static_cast<uint32_t>(__builtin_ctz(mask));
#else
    uint32_t bit = 0;
    for (; !(mask & 1u); mask >>= 1)
        ++bit;
    return bit;
#endif
}
#else
struct ByteClasses {
    unsigned char of[256];
    constexpr ByteClasses() : of{} {
        of[0] = of['\r'] = of['\n'] = kEndsSection | kEndsKey | kEndsValue;
        of[']'] |= kEndsSection;
        of['='] |= kEndsKey;
        of['\t'] |= kEndsValue;
        of[';'] |= kEndsValue;
    }
};
constexpr ByteClasses kByteClasses;
#endif

// Index of the first byte from i that ends a run of kind Ends; nul becomes the index of the
// first NUL byte passed on the way unless it holds an earlier one. The loaded text is followed
// by kTextPadding LF bytes, so the scan needs no bound and may read sixteen bytes at a time.
template <unsigned char Ends> inline uint32_t ScanRun(const char* text, uint32_t i, uint32_t& nul) {
    for (;;) {
#ifdef MINI_SSE2
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_setzero_si128()),
                                    _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\r')),
                                                 _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\n'))));
        if (Ends & kEndsSection)
            ends = _mm_or_si128(ends, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(']')));
        if (Ends & kEndsKey)
            ends = _mm_or_si128(ends, _mm_cmpeq_epi8(chunk, _mm_set1_epi8('=')));
        if (Ends & kEndsValue)
            ends = _mm_or_si128(ends, _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\t')),
                                                   _mm_cmpeq_epi8(chunk, _mm_set1_epi8(';'))));
        const uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(ends));
        if (mask == 0) {
            i += 16;
            continue;
        }
        i += LowestBit(mask);
#else
        while (!(kByteClasses.of[static_cast<unsigned char>(text[i])] & Ends))
            ++i;
#endif
        if (text[i] != '\0')
            return i;
        nul = std::min(nul, i);
        ++i;
    }
}

// Counts the bytes "=" and "[" of the text: every key needs an "=" and every section a "[".
void CountMarks(const char* text, uint32_t length, uint32_t& equals, uint32_t& brackets);

inline uint32_t NextPowerOfTwo(uint32_t value) {
    uint32_t size = 16;
    while (size < value && size < 0x40000000u)
        size <<= 1;
    return size;
}

} // namespace MIniBytes
