// INI document, byte helpers: counting the marks that size the parser's tables.
#include "minifile_bytes.h"

namespace MIniBytes {

// Sixteen bytes at a time where the architecture has SSE2. The padding after the loaded text
// (LF bytes, neither mark) lets the last chunk run past the end, so no byte is left for a
// second loop.
void CountMarks(const char* text, uint32_t length, uint32_t& equals, uint32_t& brackets) {
    equals = 0;
    brackets = 0;
#ifdef MINI_SSE2
    static_assert(kTextPadding >= 16, "the last chunk reads into the padding");
    const __m128i zero = _mm_setzero_si128();
    const __m128i equal = _mm_set1_epi8('=');
    const __m128i bracket = _mm_set1_epi8('[');
    auto total = [&](__m128i counts) {
        const __m128i halves = _mm_sad_epu8(counts, zero);
        return static_cast<uint32_t>(_mm_cvtsi128_si32(halves) +
                                     _mm_cvtsi128_si32(_mm_srli_si128(halves, 8)));
    };
    const char* chunk = text;
    for (uint32_t left = (length + 15) / 16; left > 0;) {
        // Each byte lane counts at most 255 matches before the lanes are added up.
        const uint32_t block = left < 255 ? left : 255;
        left -= block;
        __m128i equalCounts = zero;
        __m128i bracketCounts = zero;
        for (const char* end = chunk + 16 * size_t(block); chunk != end; chunk += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk));
            equalCounts = _mm_sub_epi8(equalCounts, _mm_cmpeq_epi8(bytes, equal));
            bracketCounts = _mm_sub_epi8(bracketCounts, _mm_cmpeq_epi8(bytes, bracket));
        }
        equals += total(equalCounts);
        brackets += total(bracketCounts);
    }
#else
    for (uint32_t i = 0; i < length; ++i) {
        equals += text[i] == '=';
        brackets += text[i] == '[';
    }
#endif
}

} // namespace MIniBytes
