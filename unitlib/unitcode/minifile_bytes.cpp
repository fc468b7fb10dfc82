// INI document, byte helpers: counting the marks that size the parser's tables.
#include "minifile_bytes.h"

namespace MIniBytes {

// Sixteen bytes at a time where the architecture has SSE2.
void CountMarks(const char* text, uint32_t length, uint32_t& equals, uint32_t& brackets) {
    equals = 0;
    brackets = 0;
    uint32_t i = 0;
#ifdef MINI_SSE2
    const __m128i zero = _mm_setzero_si128();
    auto total = [&](__m128i counts) {
        const __m128i halves = _mm_sad_epu8(counts, zero);
        return static_cast<uint32_t>(_mm_cvtsi128_si32(halves) +
                                     _mm_cvtsi128_si32(_mm_srli_si128(halves, 8)));
    };
    while (length - i >= 16) {
        // Each byte lane counts at most 255 matches before the lanes are added up.
        __m128i equalCounts = zero;
        __m128i bracketCounts = zero;
        for (int round = 0; round < 255 && length - i >= 16; ++round, i += 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
            equalCounts = _mm_sub_epi8(equalCounts, _mm_cmpeq_epi8(chunk, _mm_set1_epi8('=')));
            bracketCounts = _mm_sub_epi8(bracketCounts, _mm_cmpeq_epi8(chunk, _mm_set1_epi8('[')));
        }
        equals += total(equalCounts);
        brackets += total(bracketCounts);
    }
#endif
    for (; i < length; ++i) {
        equals += text[i] == '=';
        brackets += text[i] == '[';
    }
}

} // namespace MIniBytes
