#include <immintrin.h>

#include "bench/Contender.h"

namespace {

// Walks the output line by line, reading the input in step with it, and
// folds the input into the stored value: the loads and stores of a
// conversion, in the order a kernel makes them, without its arithmetic.
template <bool Stream>
__attribute__((target("avx2"))) void Floor(const Job& j) {
  const auto* in = reinterpret_cast<const __m256i*>(j.in.plane[0]);
  auto* out = reinterpret_cast<__m256i*>(j.out.plane[0]);
  const size_t inLines = j.in.bytes / 64, outLines = j.out.bytes / 64;
  __m256i value = _mm256_setzero_si256();
  size_t read = 0, owed = 0;
  for (size_t line = 0; line < outLines; ++line) {
    for (owed += inLines; owed >= outLines; owed -= outLines, ++read)
      value = _mm256_xor_si256(value, _mm256_or_si256(_mm256_load_si256(in + 2 * read),
                                                      _mm256_load_si256(in + 2 * read + 1)));
    if (Stream) {
      _mm256_stream_si256(out + 2 * line, value);
      _mm256_stream_si256(out + 2 * line + 1, value);
    } else {
      _mm256_store_si256(out + 2 * line, value);
      _mm256_store_si256(out + 2 * line + 1, value);
    }
  }
  if (Stream) _mm_sfence();
}

}  // namespace

void AddFloors(Operation, const Job&, Contenders& out) {
  out.push_back({"floor", Role::Floor, Floor<false>});
  out.push_back({"floor-nt", Role::Floor, Floor<true>});
}
