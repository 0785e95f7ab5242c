// Vector-form kernels on 512-bit registers, 64 columns per step. Besides
// AVX-512 F/BW they need VNNI (dot products of word pairs into dwords) and
// VBMI (byte permutes and bit-field gathers), which the dispatcher checks;
// the whole file is built for them (see CMakeLists.txt).
#include <immintrin.h>

#include <array>
#include <utility>

#include "imaging/ColorKernels.h"

namespace imaging {

namespace {

using ByteTable = std::array<uint8_t, 64>;

__m512i LoadTable(const ByteTable& table) { return _mm512_loadu_si512(table.data()); }

// Two words per dword, for the dot products.
__m512i WordPair(int low, int high) {
  return _mm512_set1_epi32(int(uint32_t(uint16_t(high)) << 16 | uint16_t(low)));
}

// GCC rewrites a multiplication by a constant as shifts and adds, several
// instructions where one vpmullw does; hiding the value keeps the multiply.
__m512i Factor(short value) {
  __m512i factor = _mm512_set1_epi16(value);
  __asm__("" : "+v"(factor));
  return factor;
}

// ---- YUV to RGB ----------------------------------------------------------

// Chroma terms for 32 blocks, one word per block, offsets folded in:
// B = (74 Y + 129 U - 129 * 128 - 16 * 74) >> 6, etc. The products may wrap
// in 16 bits; the sums with the offsets come back into range.
struct ChromaTerms {
  __m512i blue, green, red;
};

ChromaTerms TermsOf(const uint8_t* u, const uint8_t* v) {
  const __m512i uw = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(u)));
  const __m512i vw = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v)));
  const __m512i green = _mm512_add_epi16(
      _mm512_add_epi16(_mm512_mullo_epi16(uw, Factor(-25)), _mm512_mullo_epi16(vw, Factor(-52))),
      _mm512_set1_epi16((25 + 52) * 128 - 16 * 74));
  return {_mm512_add_epi16(_mm512_mullo_epi16(uw, Factor(129)),
                           _mm512_set1_epi16(-129 * 128 - 16 * 74)),
          green,
          _mm512_add_epi16(_mm512_mullo_epi16(vw, Factor(102)),
                           _mm512_set1_epi16(-102 * 128 - 16 * 74))};
}

// One channel of 64 pixels, clamped to bytes: lane l holds pixels
// 16 l + 0, 2, ..., 14 in its low half and 16 l + 1, 3, ..., 15 in its high
// half. x >> 6 is the high half of x * 1024.
__m512i Channel(__m512i evenLuma, __m512i oddLuma, __m512i term) {
  const __m512i divide64 = _mm512_set1_epi16(1024);
  return _mm512_packus_epi16(
      _mm512_mulhi_epi16(_mm512_adds_epi16(evenLuma, term), divide64),
      _mm512_mulhi_epi16(_mm512_adds_epi16(oddLuma, term), divide64));
}

// Where pixel p of a row sits in a Channel register.
constexpr int ChannelByteOf(int p) { return p / 16 * 16 + p % 2 * 8 + p % 16 / 2; }

// Byte pairs (B, G) of 32 pixels, from B in the first and G in the second
// register, laid out so that word interleaving with (R, A) yields pixels
// 0..15 (low words of each lane) and 16..31 (high words). `first` is 0 or 32.
constexpr ByteTable PairOrder(int first) {
  ByteTable table{};
  for (int w = 0; w < 32; ++w) {
    const int lane = w / 8, inLane = w % 8;
    const int pixel = first + (inLane < 4 ? 4 * lane + inLane : 16 + 4 * lane + inLane - 4);
    table[2 * w] = uint8_t(ChannelByteOf(pixel));
    table[2 * w + 1] = uint8_t(64 + ChannelByteOf(pixel));
  }
  return table;
}

constexpr ByteTable kPairsLow = PairOrder(0);
constexpr ByteTable kPairsHigh = PairOrder(32);

template <bool Stream>
void Store(uint8_t* out, __m512i value) {
  if (Stream)
    _mm512_stream_si512(reinterpret_cast<__m512i*>(out), value);
  else
    _mm512_storeu_si512(out, value);
}

template <bool Stream>
void RgbRow64(uint8_t* out, const uint8_t* y, const ChromaTerms& t) {
  // 74 Y of the even and of the odd pixels, one word per block.
  const __m512i luma = _mm512_loadu_si512(y);
  const __m512i even = _mm512_maddubs_epi16(luma, _mm512_set1_epi16(74));
  const __m512i odd = _mm512_maddubs_epi16(luma, _mm512_set1_epi16(74 << 8));
  const __m512i b = Channel(even, odd, t.blue);
  const __m512i g = Channel(even, odd, t.green);
  const __m512i r = Channel(even, odd, t.red);
  const __m512i pairsLow = LoadTable(kPairsLow);
  const __m512i pairsHigh = LoadTable(kPairsHigh);
  // (R, 255) pairs: the R bytes go where the pair tables put B (vpermb reads
  // the low six bits of each index), the alpha bytes stay.
  const __m512i alpha = _mm512_set1_epi8(-1);
  const __mmask64 redBytes = 0x5555555555555555;
  const __m512i bgLow = _mm512_permutex2var_epi8(b, pairsLow, g);
  const __m512i bgHigh = _mm512_permutex2var_epi8(b, pairsHigh, g);
  const __m512i raLow = _mm512_mask_permutexvar_epi8(alpha, redBytes, pairsLow, r);
  const __m512i raHigh = _mm512_mask_permutexvar_epi8(alpha, redBytes, pairsHigh, r);
  Store<Stream>(out, _mm512_unpacklo_epi16(bgLow, raLow));
  Store<Stream>(out + 64, _mm512_unpackhi_epi16(bgLow, raLow));
  Store<Stream>(out + 128, _mm512_unpacklo_epi16(bgHigh, raHigh));
  Store<Stream>(out + 192, _mm512_unpackhi_epi16(bgHigh, raHigh));
}

// One row after the other, the chroma terms worked out twice: from memory,
// writing two rows side by side ran 10 to 25% slower (AMD EPYC, Zen 5),
// and the arithmetic is cheap beside the traffic.
template <bool Stream>
void ToRgbLoop(uint8_t* rgb0, uint8_t* rgb1, const uint8_t* y0, const uint8_t* y1,
               const uint8_t* u, const uint8_t* v, ptrdiff_t columns) {
  for (const auto& [rgb, y] : {std::pair{rgb0, y0}, std::pair{rgb1, y1}})
    for (ptrdiff_t x = 0; x < columns; x += 64)
      RgbRow64<Stream>(rgb + 4 * x, y + x, TermsOf(u + x / 2, v + x / 2));
}

void ToRgbRows(uint8_t* rgb0, uint8_t* rgb1, const uint8_t* y0, const uint8_t* y1,
               const uint8_t* u, const uint8_t* v, ptrdiff_t columns, bool stream) {
  if (stream && ((reinterpret_cast<uintptr_t>(rgb0) | reinterpret_cast<uintptr_t>(rgb1)) & 63) == 0)
    ToRgbLoop<true>(rgb0, rgb1, y0, y1, u, v, columns);
  else
    ToRgbLoop<false>(rgb0, rgb1, y0, y1, u, v, columns);
}

// ---- RGB to YUV ----------------------------------------------------------

// Sixteen pixels as word pairs: (B, R) and (G, A) in each dword.
struct Pixels16 {
  __m512i blueRed, greenAlpha;
};

Pixels16 Load16(const uint8_t* p) {
  const __m512i px = _mm512_loadu_si512(p);
  return {_mm512_and_si512(px, _mm512_set1_epi32(0x00FF00FF)), _mm512_srli_epi16(px, 8)};
}

// 803 B + 4129 G + 2105 R + 4096 + (16 << 13) per pixel; Y is bits 13..20.
__m512i LumaDwords(const Pixels16& p) {
  const __m512i sum =
      _mm512_dpwssd_epi32(_mm512_set1_epi32(4096 + (16 << 13)), p.blueRed, WordPair(803, 2105));
  return _mm512_dpwssd_epi32(sum, p.greenAlpha, WordPair(4129, 0));
}

// Gathering the Y fields of four registers qword by qword puts pixel
// 16 k + 2 q + e at byte 8 q + 2 k + e; this puts it back at its place.
constexpr ByteTable LumaOrder() {
  ByteTable table{};
  for (int p = 0; p < 64; ++p) table[p] = uint8_t(8 * (p % 16 / 2) + 2 * (p / 16) + p % 2);
  return table;
}

constexpr ByteTable kLumaOrder = LumaOrder();

__m512i LumaBytes(const Pixels16 (&row)[4]) {
  const __m512i fields = _mm512_set1_epi16(45 << 8 | 13);
  __m512i y = _mm512_multishift_epi64_epi8(fields, LumaDwords(row[0]));
  y = _mm512_mask_multishift_epi64_epi8(y, 0x0C0C0C0C0C0C0C0C, fields, LumaDwords(row[1]));
  y = _mm512_mask_multishift_epi64_epi8(y, 0x3030303030303030, fields, LumaDwords(row[2]));
  y = _mm512_mask_multishift_epi64_epi8(y, 0xC0C0C0C0C0C0C0C0, fields, LumaDwords(row[3]));
  return _mm512_permutexvar_epi8(LoadTable(kLumaOrder), y);
}

// Block sums of 16 blocks (32 columns) from the column sums of two
// registers: even columns plus odd columns.
__m512i BlockSums(__m512i columns0, __m512i columns1) {
  const __m512i even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  const __m512i odd = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
  return _mm512_add_epi16(_mm512_permutex2var_epi32(columns0, even, columns1),
                          _mm512_permutex2var_epi32(columns0, odd, columns1));
}

// Twice the chroma formula, so that the result lands in byte 2 of each dword:
// (2 x + 2 * 16384 + (128 << 16)) >> 16 == ((x + 16384) >> 15) + 128.
__m512i ChromaDwords(__m512i blueRed, __m512i greenAlpha, int blueFactor, int greenFactor,
                     int redFactor) {
  const __m512i sum = _mm512_dpwssd_epi32(_mm512_set1_epi32(2 * 16384 + (128 << 16)), blueRed,
                                          WordPair(2 * blueFactor, 2 * redFactor));
  return _mm512_dpwssd_epi32(sum, greenAlpha, WordPair(2 * greenFactor, 0));
}

// Byte 2 of each dword of two registers, in order.
constexpr ByteTable ChromaOrder() {
  ByteTable table{};
  for (int i = 0; i < 32; ++i) table[i] = uint8_t(4 * i + 2);
  return table;
}

constexpr ByteTable kChromaOrder = ChromaOrder();

void StoreChroma(uint8_t* out, __m512i blocks0, __m512i blocks1) {
  const __m512i bytes = _mm512_permutex2var_epi8(blocks0, LoadTable(kChromaOrder), blocks1);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm512_castsi512_si256(bytes));
}

void ToYuvRows(uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v, const uint8_t* rgb0,
               const uint8_t* rgb1, ptrdiff_t columns) {
  for (ptrdiff_t x = 0; x < columns; x += 64) {
    Pixels16 top[4], bottom[4];
    for (int k = 0; k < 4; ++k) {
      top[k] = Load16(rgb0 + 4 * x + 64 * k);
      bottom[k] = Load16(rgb1 + 4 * x + 64 * k);
    }
    _mm512_storeu_si512(y0 + x, LumaBytes(top));
    _mm512_storeu_si512(y1 + x, LumaBytes(bottom));
    __m512i blueRed[2], greenAlpha[2];
    for (int half = 0; half < 2; ++half) {
      const Pixels16& t0 = top[2 * half];
      const Pixels16& t1 = top[2 * half + 1];
      const Pixels16& b0 = bottom[2 * half];
      const Pixels16& b1 = bottom[2 * half + 1];
      blueRed[half] = BlockSums(_mm512_add_epi16(t0.blueRed, b0.blueRed),
                                _mm512_add_epi16(t1.blueRed, b1.blueRed));
      greenAlpha[half] = BlockSums(_mm512_add_epi16(t0.greenAlpha, b0.greenAlpha),
                                   _mm512_add_epi16(t1.greenAlpha, b1.greenAlpha));
    }
    StoreChroma(u + x / 2, ChromaDwords(blueRed[0], greenAlpha[0], 3596, -2384, -1212),
                ChromaDwords(blueRed[1], greenAlpha[1], 3596, -2384, -1212));
    StoreChroma(v + x / 2, ChromaDwords(blueRed[0], greenAlpha[0], -582, -3015, 3596),
                ChromaDwords(blueRed[1], greenAlpha[1], -582, -3015, 3596));
  }
}

}  // namespace

const VectorKernels kAvx512Kernels = {ToRgbRows, 64, ToYuvRows, 64, &kAvx2Kernels};

} // namespace imaging
