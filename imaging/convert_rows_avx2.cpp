// Vector-form kernels on 256-bit registers, 32 columns per step. Lanes are
// arranged on load so that the in-lane packs and interleaves come out in
// pixel order.
#include <immintrin.h>

#include <algorithm>
#include <utility>

#include "imaging/ColorKernels.h"

namespace imaging {

namespace {

// GCC rewrites a multiplication by a constant as shifts and adds, several
// instructions where one vpmullw does; hiding the value keeps the multiply.
__m256i Factor(short value) {
  __m256i factor = _mm256_set1_epi16(value);
  __asm__("" : "+x"(factor));
  return factor;
}

// Two words per dword, for the dot products.
__m256i WordPair(int low, int high) {
  return _mm256_set1_epi32(int(uint32_t(uint16_t(high)) << 16 | uint16_t(low)));
}

__m256i Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

// Groups of four pixels go to lanes as 0 2 4 6 | 1 3 5 7: after the in-lane
// packs and interleaves each register then holds eight pixels in order.
__m256i GroupsToLanes(__m256i value) {
  return _mm256_permutevar8x32_epi32(value, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
}

// ---- YUV to RGB ----------------------------------------------------------

// Chroma terms of 16 blocks (32 columns), one word per block in the lane
// order of the luma, offsets folded in:
// B = (74 Y + 129 U - 129 * 128 - 16 * 74) >> 6, etc. The products may wrap
// in 16 bits; the sums with the offsets come back into range.
struct ChromaTerms {
  __m256i blue, green, red;
};

// Block pairs 0 2 4 6 | 1 3 5 7, as the luma groups of four pixels.
__m256i LoadChroma(const uint8_t* p) {
  const __m256i words = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  return GroupsToLanes(words);
}

ChromaTerms TermsOf(const uint8_t* u, const uint8_t* v) {
  const __m256i uw = LoadChroma(u), vw = LoadChroma(v);
  const __m256i green = _mm256_add_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(uw, Factor(-25)), _mm256_mullo_epi16(vw, Factor(-52))),
      _mm256_set1_epi16((25 + 52) * 128 - 16 * 74));
  return {_mm256_add_epi16(_mm256_mullo_epi16(uw, Factor(129)), _mm256_set1_epi16(-129 * 128 - 16 * 74)),
          green,
          _mm256_add_epi16(_mm256_mullo_epi16(vw, Factor(102)), _mm256_set1_epi16(-102 * 128 - 16 * 74))};
}

// One channel of 32 pixels, clamped to bytes: each lane holds its eight even
// pixels, then its eight odd ones. x >> 6 is the high half of x * 1024: the
// multiplier ports are idle here, the shift ports are not.
__m256i Channel(__m256i evenLuma, __m256i oddLuma, __m256i term) {
  const __m256i divide64 = _mm256_set1_epi16(1024);
  return _mm256_packus_epi16(_mm256_mulhi_epi16(_mm256_adds_epi16(evenLuma, term), divide64),
                             _mm256_mulhi_epi16(_mm256_adds_epi16(oddLuma, term), divide64));
}

template <bool Stream>
void Store(uint8_t* out, __m256i value) {
  if (Stream)
    _mm256_stream_si256(reinterpret_cast<__m256i*>(out), value);
  else
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), value);
}

// The even and the odd pixels of a block share its chroma terms, so the
// terms need no widening to pixels; the pixels are put back in order by a
// dword interleave at the end.
template <bool Stream>
void RgbRow32(uint8_t* out, const uint8_t* y, const ChromaTerms& t) {
  const __m256i luma = GroupsToLanes(Load(y));
  const __m256i even = _mm256_maddubs_epi16(luma, _mm256_set1_epi16(74));
  const __m256i odd = _mm256_maddubs_epi16(luma, _mm256_set1_epi16(74 << 8));
  const __m256i b = Channel(even, odd, t.blue);
  const __m256i g = Channel(even, odd, t.green);
  const __m256i r = Channel(even, odd, t.red);
  const __m256i alpha = _mm256_set1_epi8(-1);
  // Pixels 0 2 8 10 | 4 6 12 14 and 16 18 24 26 | 20 22 28 30, then the odd ones.
  const __m256i bgEven = _mm256_unpacklo_epi8(b, g), bgOdd = _mm256_unpackhi_epi8(b, g);
  const __m256i raEven = _mm256_unpacklo_epi8(r, alpha), raOdd = _mm256_unpackhi_epi8(r, alpha);
  const __m256i even0 = _mm256_unpacklo_epi16(bgEven, raEven), even1 = _mm256_unpackhi_epi16(bgEven, raEven);
  const __m256i odd0 = _mm256_unpacklo_epi16(bgOdd, raOdd), odd1 = _mm256_unpackhi_epi16(bgOdd, raOdd);
  Store<Stream>(out, _mm256_unpacklo_epi32(even0, odd0));
  Store<Stream>(out + 32, _mm256_unpackhi_epi32(even0, odd0));
  Store<Stream>(out + 64, _mm256_unpacklo_epi32(even1, odd1));
  Store<Stream>(out + 96, _mm256_unpackhi_epi32(even1, odd1));
}

// The chroma terms of a stretch of columns are worked out once for both
// rows; the rows are then written one after the other, which ran faster
// from memory than writing them side by side (AMD EPYC, Zen 5).
constexpr ptrdiff_t kStretch = 4096;

template <bool Stream>
void ToRgbLoop(uint8_t* rgb0, uint8_t* rgb1, const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
               const uint8_t* v, ptrdiff_t columns) {
  ChromaTerms terms[kStretch / 32];
  for (ptrdiff_t start = 0; start < columns; start += kStretch) {
    const ptrdiff_t end = std::min(columns, start + kStretch);
    for (ptrdiff_t x = start; x < end; x += 32) terms[(x - start) / 32] = TermsOf(u + x / 2, v + x / 2);
    for (const auto& [rgb, y] : {std::pair{rgb0, y0}, std::pair{rgb1, y1}})
      for (ptrdiff_t x = start; x < end; x += 32) RgbRow32<Stream>(rgb + 4 * x, y + x, terms[(x - start) / 32]);
  }
}

void ToRgbRows(uint8_t* rgb0, uint8_t* rgb1, const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
               const uint8_t* v, ptrdiff_t columns, bool stream) {
  if (stream && ((reinterpret_cast<uintptr_t>(rgb0) | reinterpret_cast<uintptr_t>(rgb1)) & 31) == 0)
    ToRgbLoop<true>(rgb0, rgb1, y0, y1, u, v, columns);
  else
    ToRgbLoop<false>(rgb0, rgb1, y0, y1, u, v, columns);
}

// ---- RGB to YUV ----------------------------------------------------------

// Eight pixels as word pairs: (B, R) and (G, A) in each dword; the luma and
// the block sums both work on these.
struct Pixels8 {
  __m256i blueRed, greenAlpha;
};

Pixels8 Split(const uint8_t* p) {
  const __m256i px = Load(p);
  return {_mm256_and_si256(px, _mm256_set1_epi32(0x00FF00FF)), _mm256_srli_epi16(px, 8)};
}

// (803 B + 4129 G + 2105 R + 4096 + (16 << 13)) >> 13, one dword per pixel.
__m256i LumaDwords(const Pixels8& p) {
  const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(p.blueRed, WordPair(803, 2105)),
                                       _mm256_madd_epi16(p.greenAlpha, WordPair(4129, 0)));
  return _mm256_srli_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(4096 + (16 << 13))), 13);
}

// Luma words of sixteen pixels, in the lane order of the packs.
__m256i LumaWords(const Pixels8& p0, const Pixels8& p1) {
  return _mm256_packs_epi32(LumaDwords(p0), LumaDwords(p1));
}

// The packs leave groups of four in lane order 0 2 4 6 | 1 3 5 7.
__m256i LumaBytes(__m256i words0, __m256i words1) {
  return _mm256_permutevar8x32_epi32(_mm256_packus_epi16(words0, words1),
                                     _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// Sums of eight 2 by 2 blocks from the column sums of 16 columns: even plus
// odd columns, blocks in lane order 0 1 4 5 | 2 3 6 7.
__m256i BlockSums(__m256i columns0, __m256i columns1) {
  const __m256 a = _mm256_castsi256_ps(columns0), b = _mm256_castsi256_ps(columns1);
  return _mm256_add_epi16(_mm256_castps_si256(_mm256_shuffle_ps(a, b, 0x88)),
                          _mm256_castps_si256(_mm256_shuffle_ps(a, b, 0xDD)));
}

// ((factors . sums + 16384) >> 15) + 128, one dword per block.
__m256i ChromaDwords(__m256i blueRed, __m256i greenAlpha, int blueFactor, int greenFactor, int redFactor) {
  const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(blueRed, WordPair(blueFactor, redFactor)),
                                       _mm256_madd_epi16(greenAlpha, WordPair(greenFactor, 0)));
  return _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(16384 + (128 << 15))), 15);
}

// Sixteen columns at a time, so that the pixels, split into words, stay in
// registers.
void ToYuvRows(uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v, const uint8_t* rgb0, const uint8_t* rgb1,
               ptrdiff_t columns) {
  for (ptrdiff_t x = 0; x < columns; x += 32) {
    __m256i top[2], bottom[2], uDwords[2], vDwords[2];
    for (int half = 0; half < 2; ++half) {
      const ptrdiff_t at = 4 * x + 64 * half;
      const Pixels8 t0 = Split(rgb0 + at), t1 = Split(rgb0 + at + 32);
      const Pixels8 b0 = Split(rgb1 + at), b1 = Split(rgb1 + at + 32);
      top[half] = LumaWords(t0, t1);
      bottom[half] = LumaWords(b0, b1);
      // Blocks 0 1 4 5 | 2 3 6 7 of the sixteen columns.
      const __m256i blueRed = BlockSums(_mm256_add_epi16(t0.blueRed, b0.blueRed),
                                        _mm256_add_epi16(t1.blueRed, b1.blueRed));
      const __m256i greenAlpha = BlockSums(_mm256_add_epi16(t0.greenAlpha, b0.greenAlpha),
                                           _mm256_add_epi16(t1.greenAlpha, b1.greenAlpha));
      uDwords[half] = ChromaDwords(blueRed, greenAlpha, 3596, -2384, -1212);
      vDwords[half] = ChromaDwords(blueRed, greenAlpha, -582, -3015, 3596);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(y0 + x), LumaBytes(top[0], top[1]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(y1 + x), LumaBytes(bottom[0], bottom[1]));
    const __m256i uWords = _mm256_packs_epi32(uDwords[0], uDwords[1]);
    const __m256i vWords = _mm256_packs_epi32(vDwords[0], vDwords[1]);
    // Lane 0 holds the sample pairs 0 2 4 6 of U then of V, lane 1 the pairs
    // 1 3 5 7: interleaving the lanes pair by pair restores the order.
    const __m256i uv = _mm256_packus_epi16(uWords, vWords);
    const __m128i even = _mm256_castsi256_si128(uv);
    const __m128i odd = _mm256_extracti128_si256(uv, 1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(u + x / 2), _mm_unpacklo_epi16(even, odd));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(v + x / 2), _mm_unpackhi_epi16(even, odd));
  }
}

}  // namespace

const VectorKernels kAvx2Kernels = {ToRgbRows, 32, ToYuvRows, 32, &kSse41Kernels};

} // namespace imaging
