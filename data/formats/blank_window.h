// Which of 64 bytes end a token in blanks mode (a space, a tab, a line feed
// or a carriage return) and which end a line, as two bit masks, so that the
// tokenizer finds the tokens of a window with a few bit operations instead of
// a test per byte. SSE2 (part of every x86-64) classifies 16 bytes at once;
// elsewhere, and for a window cut short by the end of a block, a plain loop.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace apriori::data::formats::detail {

struct BlankWindow {
  std::uint64_t stops = 0;     // bit i: byte i ends a token (bits from n up are set)
  std::uint64_t lineEnds = 0;  // bit i: byte i is a line feed or a carriage return
};

// The masks of the `n` bytes at `p` (1 <= n <= 64).
inline BlankWindow classifyBlanks(const char* p, std::size_t n) {
  BlankWindow window;
#if defined(__SSE2__)
  if (n == 64) {
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (unsigned k = 0; k < 4; ++k) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr));
      const __m128i blanks = _mm_or_si128(_mm_cmpeq_epi8(bytes, space), _mm_cmpeq_epi8(bytes, tab));
      const auto endBits = static_cast<std::uint16_t>(_mm_movemask_epi8(ends));
      const auto stopBits =
          static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_or_si128(ends, blanks)));
      window.lineEnds |= std::uint64_t{endBits} << (16 * k);
      window.stops |= std::uint64_t{stopBits} << (16 * k);
    }
    return window;
  }
#endif
  for (std::size_t i = 0; i < n; ++i) {
    const char c = p[i];
    const bool lineEnd = c == '\n' || c == '\r';
    window.lineEnds |= std::uint64_t{lineEnd} << i;
    window.stops |= std::uint64_t{lineEnd || c == ' ' || c == '\t'} << i;
  }
  if (n < 64) window.stops |= ~std::uint64_t{0} << n;
  return window;
}

}  // namespace apriori::data::formats::detail
