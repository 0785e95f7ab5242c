// Vector-form kernels on 128-bit registers, 16 columns per step. They also
// take the columns that the wider kernels leave below their step.
#include <immintrin.h>

#include "imaging/ColorKernels.h"

namespace imaging {

namespace {

// Chroma terms of the way to RGB with the luma offset folded in:
// B = (74 Y + 129 U - 129*128 - 16*74) >> 6, and so on.
struct ChromaTerms {
  __m128i blue, green, red;
};

// GCC rewrites a multiplication by a constant as shifts and adds, several
// instructions where one pmullw does; hiding the value keeps the multiply.
__m128i Factor(short value) {
  __m128i factor = _mm_set1_epi16(value);
  __asm__("" : "+x"(factor));
  return factor;
}

ChromaTerms TermsOf(__m128i u, __m128i v) {
  const __m128i centre = _mm_set1_epi16(128);
  u = _mm_sub_epi16(u, centre);
  v = _mm_sub_epi16(v, centre);
  const __m128i lumaOffset = _mm_set1_epi16(-16 * 74);
  const __m128i green =
      _mm_add_epi16(_mm_mullo_epi16(u, Factor(-25)),
                    _mm_mullo_epi16(v, Factor(-52)));
  return {_mm_add_epi16(_mm_mullo_epi16(u, Factor(129)), lumaOffset),
          _mm_add_epi16(green, lumaOffset),
          _mm_add_epi16(_mm_mullo_epi16(v, Factor(102)), lumaOffset)};
}

// Sixteen bytes of one colour channel from two halves of eight words.
__m128i Channel(__m128i y74Low, __m128i y74High, __m128i termLow,
                __m128i termHigh) {
  return _mm_packus_epi16(_mm_srai_epi16(_mm_adds_epi16(y74Low, termLow), 6),
                          _mm_srai_epi16(_mm_adds_epi16(y74High, termHigh), 6));
}

template <bool Stream>
void Store(uint8_t* out, __m128i value) {
  if (Stream)
    _mm_stream_si128(reinterpret_cast<__m128i*>(out), value);
  else
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), value);
}

template <bool Stream>
void RgbRow16(uint8_t* out, const uint8_t* y, const ChromaTerms& low,
              const ChromaTerms& high) {
  const __m128i luma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
  const __m128i zero = _mm_setzero_si128();
  const __m128i factor = Factor(74);
  const __m128i yLow = _mm_mullo_epi16(_mm_unpacklo_epi8(luma, zero), factor);
  const __m128i yHigh = _mm_mullo_epi16(_mm_unpackhi_epi8(luma, zero), factor);
  const __m128i b = Channel(yLow, yHigh, low.blue, high.blue);
  const __m128i g = Channel(yLow, yHigh, low.green, high.green);
  const __m128i r = Channel(yLow, yHigh, low.red, high.red);
  const __m128i alpha = _mm_set1_epi8(-1);
  const __m128i bgLow = _mm_unpacklo_epi8(b, g);
  const __m128i bgHigh = _mm_unpackhi_epi8(b, g);
  const __m128i raLow = _mm_unpacklo_epi8(r, alpha);
  const __m128i raHigh = _mm_unpackhi_epi8(r, alpha);
  Store<Stream>(out, _mm_unpacklo_epi16(bgLow, raLow));
  Store<Stream>(out + 16, _mm_unpackhi_epi16(bgLow, raLow));
  Store<Stream>(out + 32, _mm_unpacklo_epi16(bgHigh, raHigh));
  Store<Stream>(out + 48, _mm_unpackhi_epi16(bgHigh, raHigh));
}

ChromaTerms Duplicated(const ChromaTerms& t, bool high) {
  if (high)
    return {_mm_unpackhi_epi16(t.blue, t.blue),
            _mm_unpackhi_epi16(t.green, t.green),
            _mm_unpackhi_epi16(t.red, t.red)};
  return {_mm_unpacklo_epi16(t.blue, t.blue),
          _mm_unpacklo_epi16(t.green, t.green),
          _mm_unpacklo_epi16(t.red, t.red)};
}

template <bool Stream>
void ToRgbLoop(uint8_t* rgb0, uint8_t* rgb1, const uint8_t* y0,
               const uint8_t* y1, const uint8_t* u, const uint8_t* v,
               ptrdiff_t columns) {
  for (ptrdiff_t x = 0; x < columns; x += 16) {
    const ChromaTerms terms = TermsOf(
        _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + x / 2))),
        _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + x / 2))));
    const ChromaTerms low = Duplicated(terms, false);
    const ChromaTerms high = Duplicated(terms, true);
    RgbRow16<Stream>(rgb0 + 4 * x, y0 + x, low, high);
    RgbRow16<Stream>(rgb1 + 4 * x, y1 + x, low, high);
  }
}

void ToRgbRows(uint8_t* rgb0, uint8_t* rgb1, const uint8_t* y0,
               const uint8_t* y1, const uint8_t* u, const uint8_t* v,
               ptrdiff_t columns, bool stream) {
  if (stream && ((reinterpret_cast<uintptr_t>(rgb0) |
                  reinterpret_cast<uintptr_t>(rgb1)) & 15) == 0)
    ToRgbLoop<true>(rgb0, rgb1, y0, y1, u, v, columns);
  else
    ToRgbLoop<false>(rgb0, rgb1, y0, y1, u, v, columns);
}

// Luma without 32-bit lanes: each factor is split as 128 hi + lo, both small
// enough for byte products, and
//   (128 H + L + 4096) >> 13 == (H + ((L + 4096) >> 7)) >> 6
// holds exactly for non-negative H and L.
__m128i LumaWords(__m128i px0, __m128i px1) {
  const __m128i hiFactors = _mm_set1_epi32(0x00102006);  // 6, 32, 16, 0
  const __m128i loFactors = _mm_set1_epi32(0x00392123);  // 35, 33, 57, 0
  const __m128i hi = _mm_hadd_epi16(_mm_maddubs_epi16(px0, hiFactors),
                                    _mm_maddubs_epi16(px1, hiFactors));
  const __m128i lo = _mm_hadd_epi16(_mm_maddubs_epi16(px0, loFactors),
                                    _mm_maddubs_epi16(px1, loFactors));
  const __m128i rounded = _mm_srli_epi16(_mm_add_epi16(lo, _mm_set1_epi16(4096)), 7);
  // + 16 * 64 puts the offset of 16 in before the shift.
  return _mm_srli_epi16(
      _mm_add_epi16(_mm_add_epi16(hi, rounded), _mm_set1_epi16(16 * 64)), 6);
}

// Per pair of pixels: sums of B, G, R and A over the 2 by 2 block.
__m128i BlockSums(__m128i top, __m128i bottom) {
  const __m128i pairUp =
      _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
  const __m128i ones = _mm_set1_epi8(1);
  return _mm_add_epi16(_mm_maddubs_epi16(_mm_shuffle_epi8(top, pairUp), ones),
                       _mm_maddubs_epi16(_mm_shuffle_epi8(bottom, pairUp), ones));
}

// Four chroma values (as dwords) from the sums of four blocks.
__m128i Chroma(__m128i sums01, __m128i sums23, __m128i factors) {
  const __m128i offset = _mm_set1_epi32(16384 + (128 << 15));
  const __m128i total = _mm_hadd_epi32(_mm_madd_epi16(sums01, factors),
                                       _mm_madd_epi16(sums23, factors));
  return _mm_srai_epi32(_mm_add_epi32(total, offset), 15);
}

__m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

void ToYuvRows(uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v,
               const uint8_t* rgb0, const uint8_t* rgb1, ptrdiff_t columns) {
  const __m128i uFactors = _mm_setr_epi16(3596, -2384, -1212, 0, 3596, -2384, -1212, 0);
  const __m128i vFactors = _mm_setr_epi16(-582, -3015, 3596, 0, -582, -3015, 3596, 0);
  for (ptrdiff_t x = 0; x < columns; x += 16) {
    const uint8_t* a = rgb0 + 4 * x;
    const uint8_t* b = rgb1 + 4 * x;
    const __m128i a0 = Load(a), a1 = Load(a + 16), a2 = Load(a + 32), a3 = Load(a + 48);
    const __m128i b0 = Load(b), b1 = Load(b + 16), b2 = Load(b + 32), b3 = Load(b + 48);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(y0 + x),
                     _mm_packus_epi16(LumaWords(a0, a1), LumaWords(a2, a3)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(y1 + x),
                     _mm_packus_epi16(LumaWords(b0, b1), LumaWords(b2, b3)));
    const __m128i s0 = BlockSums(a0, b0), s1 = BlockSums(a1, b1);
    const __m128i s2 = BlockSums(a2, b2), s3 = BlockSums(a3, b3);
    const __m128i uWords = _mm_packs_epi32(Chroma(s0, s1, uFactors), Chroma(s2, s3, uFactors));
    const __m128i vWords = _mm_packs_epi32(Chroma(s0, s1, vFactors), Chroma(s2, s3, vFactors));
    const __m128i uv = _mm_packus_epi16(uWords, vWords);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(u + x / 2), uv);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(v + x / 2), _mm_unpackhi_epi64(uv, uv));
  }
}

}  // namespace

const VectorKernels kSse41Kernels = {ToRgbRows, 16, ToYuvRows, 16,
                                     &kPortableKernels};

} // namespace imaging
