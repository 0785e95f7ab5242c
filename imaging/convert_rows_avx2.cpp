// Vector-form kernels on 256-bit registers, 32 columns per step. Lanes are
// arranged on load so that the in-lane packs come out in pixel order.
#include <immintrin.h>

#include <utility>

#include "ColorKernels.h"

namespace {

struct ChromaTerms {
  __m256i blue, green, red;
};

// GCC rewrites a multiplication by a constant as shifts and adds, several
// instructions where one vpmullw does; hiding the value keeps the multiply.
__m256i Factor(short value) {
  __m256i factor = _mm256_set1_epi16(value);
  __asm__("" : "+x"(factor));
  return factor;
}

// Sixteen chroma samples as words, pairs of samples reordered so that the
// in-lane duplication below lines up with the luma order of LoadLuma.
__m256i LoadChroma(const uint8_t* p) {
  const __m256i words =
      _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  return _mm256_permutevar8x32_epi32(words, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
}

// Offsets folded in: B = (74 Y + 129 U - 129 * 128 - 16 * 74) >> 6, etc.
// The products may wrap in 16 bits; the sums with the offsets come back into
// range, so the wrapping cancels.
ChromaTerms TermsOf(__m256i u, __m256i v) {
  const __m256i green = _mm256_add_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(u, Factor(-25)), _mm256_mullo_epi16(v, Factor(-52))),
      _mm256_set1_epi16((25 + 52) * 128 - 16 * 74));
  return {_mm256_add_epi16(_mm256_mullo_epi16(u, Factor(129)),
                           _mm256_set1_epi16(-129 * 128 - 16 * 74)),
          green,
          _mm256_add_epi16(_mm256_mullo_epi16(v, Factor(102)),
                           _mm256_set1_epi16(-102 * 128 - 16 * 74))};
}

ChromaTerms Duplicated(const ChromaTerms& t, bool high) {
  if (high)
    return {_mm256_unpackhi_epi16(t.blue, t.blue),
            _mm256_unpackhi_epi16(t.green, t.green),
            _mm256_unpackhi_epi16(t.red, t.red)};
  return {_mm256_unpacklo_epi16(t.blue, t.blue),
          _mm256_unpacklo_epi16(t.green, t.green),
          _mm256_unpacklo_epi16(t.red, t.red)};
}

// x >> 6 as the high half of x * 1024: the multiplier ports are idle here,
// the shift ports are not.
__m256i Channel(__m256i y74Low, __m256i y74High, __m256i termLow,
                __m256i termHigh) {
  const __m256i divide64 = _mm256_set1_epi16(1024);
  return _mm256_packus_epi16(
      _mm256_mulhi_epi16(_mm256_adds_epi16(y74Low, termLow), divide64),
      _mm256_mulhi_epi16(_mm256_adds_epi16(y74High, termHigh), divide64));
}

template <bool Stream>
void Store(uint8_t* out, __m256i value) {
  if (Stream)
    _mm256_stream_si256(reinterpret_cast<__m256i*>(out), value);
  else
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), value);
}

// Groups of four pixels go to lanes as 0 2 4 6 | 1 3 5 7, so that after the
// packs and the in-lane interleaves each register holds eight pixels in
// order.
template <bool Stream>
void RgbRow32(uint8_t* out, const uint8_t* y, const ChromaTerms& low,
              const ChromaTerms& high) {
  const __m256i luma = _mm256_permutevar8x32_epi32(
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y)),
      _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i factor = Factor(74);
  const __m256i yLow = _mm256_mullo_epi16(_mm256_unpacklo_epi8(luma, zero), factor);
  const __m256i yHigh = _mm256_mullo_epi16(_mm256_unpackhi_epi8(luma, zero), factor);
  const __m256i b = Channel(yLow, yHigh, low.blue, high.blue);
  const __m256i g = Channel(yLow, yHigh, low.green, high.green);
  const __m256i r = Channel(yLow, yHigh, low.red, high.red);
  const __m256i alpha = _mm256_set1_epi8(-1);
  const __m256i bgLow = _mm256_unpacklo_epi8(b, g);
  const __m256i bgHigh = _mm256_unpackhi_epi8(b, g);
  const __m256i raLow = _mm256_unpacklo_epi8(r, alpha);
  const __m256i raHigh = _mm256_unpackhi_epi8(r, alpha);
  Store<Stream>(out, _mm256_unpacklo_epi16(bgLow, raLow));
  Store<Stream>(out + 32, _mm256_unpackhi_epi16(bgLow, raLow));
  Store<Stream>(out + 64, _mm256_unpacklo_epi16(bgHigh, raHigh));
  Store<Stream>(out + 96, _mm256_unpackhi_epi16(bgHigh, raHigh));
}

// One row after the other, the chroma terms worked out twice: from memory,
// writing two rows side by side ran 10 to 25% slower (AMD EPYC, Zen 5),
// and the arithmetic is cheap beside the traffic.
template <bool Stream>
void ToRgbLoop(uint8_t* rgb0, uint8_t* rgb1, const uint8_t* y0,
               const uint8_t* y1, const uint8_t* u, const uint8_t* v,
               ptrdiff_t columns) {
  for (const auto& [rgb, y] : {std::pair{rgb0, y0}, std::pair{rgb1, y1}}) {
    for (ptrdiff_t x = 0; x < columns; x += 32) {
      const ChromaTerms terms = TermsOf(LoadChroma(u + x / 2), LoadChroma(v + x / 2));
      RgbRow32<Stream>(rgb + 4 * x, y + x, Duplicated(terms, false), Duplicated(terms, true));
    }
  }
}

void ToRgbRows(uint8_t* rgb0, uint8_t* rgb1, const uint8_t* y0,
               const uint8_t* y1, const uint8_t* u, const uint8_t* v,
               ptrdiff_t columns, bool stream) {
  if (stream && ((reinterpret_cast<uintptr_t>(rgb0) |
                  reinterpret_cast<uintptr_t>(rgb1)) & 31) == 0)
    ToRgbLoop<true>(rgb0, rgb1, y0, y1, u, v, columns);
  else
    ToRgbLoop<false>(rgb0, rgb1, y0, y1, u, v, columns);
}

// Same exact split of the luma factors as the 128-bit kernel:
//   (128 H + L + 4096) >> 13 == (H + ((L + 4096) >> 7)) >> 6.
__m256i LumaWords(__m256i px0, __m256i px1) {
  const __m256i hiFactors = _mm256_set1_epi32(0x00102006);  // 6, 32, 16, 0
  const __m256i loFactors = _mm256_set1_epi32(0x00392123);  // 35, 33, 57, 0
  const __m256i hi = _mm256_hadd_epi16(_mm256_maddubs_epi16(px0, hiFactors),
                                       _mm256_maddubs_epi16(px1, hiFactors));
  const __m256i lo = _mm256_hadd_epi16(_mm256_maddubs_epi16(px0, loFactors),
                                       _mm256_maddubs_epi16(px1, loFactors));
  const __m256i rounded =
      _mm256_srli_epi16(_mm256_add_epi16(lo, _mm256_set1_epi16(4096)), 7);
  return _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_add_epi16(hi, rounded), _mm256_set1_epi16(16 * 64)), 6);
}

// hadd and pack leave groups of four in lane order 0 2 4 6 | 1 3 5 7.
__m256i InPixelOrder(__m256i bytes) {
  return _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

__m256i BlockSums(__m256i top, __m256i bottom) {
  const __m256i pairUp = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15,
                                          0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
  const __m256i ones = _mm256_set1_epi8(1);
  return _mm256_add_epi16(
      _mm256_maddubs_epi16(_mm256_shuffle_epi8(top, pairUp), ones),
      _mm256_maddubs_epi16(_mm256_shuffle_epi8(bottom, pairUp), ones));
}

__m256i Chroma(__m256i sums0, __m256i sums1, __m256i factors) {
  const __m256i offset = _mm256_set1_epi32(16384 + (128 << 15));
  const __m256i total = _mm256_hadd_epi32(_mm256_madd_epi16(sums0, factors),
                                          _mm256_madd_epi16(sums1, factors));
  return _mm256_srai_epi32(_mm256_add_epi32(total, offset), 15);
}

__m256i Load(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

void ToYuvRows(uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v,
               const uint8_t* rgb0, const uint8_t* rgb1, ptrdiff_t columns) {
  const __m256i uFactors = _mm256_setr_epi16(3596, -2384, -1212, 0, 3596, -2384, -1212, 0,
                                             3596, -2384, -1212, 0, 3596, -2384, -1212, 0);
  const __m256i vFactors = _mm256_setr_epi16(-582, -3015, 3596, 0, -582, -3015, 3596, 0,
                                             -582, -3015, 3596, 0, -582, -3015, 3596, 0);
  for (ptrdiff_t x = 0; x < columns; x += 32) {
    const uint8_t* a = rgb0 + 4 * x;
    const uint8_t* b = rgb1 + 4 * x;
    const __m256i a0 = Load(a), a1 = Load(a + 32), a2 = Load(a + 64), a3 = Load(a + 96);
    const __m256i b0 = Load(b), b1 = Load(b + 32), b2 = Load(b + 64), b3 = Load(b + 96);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(y0 + x),
                        InPixelOrder(_mm256_packus_epi16(LumaWords(a0, a1), LumaWords(a2, a3))));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(y1 + x),
                        InPixelOrder(_mm256_packus_epi16(LumaWords(b0, b1), LumaWords(b2, b3))));
    const __m256i s0 = BlockSums(a0, b0), s1 = BlockSums(a1, b1);
    const __m256i s2 = BlockSums(a2, b2), s3 = BlockSums(a3, b3);
    const __m256i uWords =
        _mm256_packs_epi32(Chroma(s0, s1, uFactors), Chroma(s2, s3, uFactors));
    const __m256i vWords =
        _mm256_packs_epi32(Chroma(s0, s1, vFactors), Chroma(s2, s3, vFactors));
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
