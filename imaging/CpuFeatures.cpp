/*
 * Finds once the highest instruction-set level whose features and OS-saved register state the
 * processor has, then caps it by a ceiling that benchmarks can lower. Detect climbs the levels in
 * enum order and stops at the first missing feature. BestInstructionSet takes the smaller of that
 * cached result and the current ceiling.
 */
#include "imaging/CpuFeatures.h"

#include <cpuid.h>

#include <atomic>
#include <cstring>

namespace imaging {

namespace {

// Starting at the top level means no limit until LimitInstructionSet lowers it.
std::atomic<InstructionSet> g_ceiling{InstructionSet::Avx512Vbmi};

// Reads XCR0. It is reached only after OSXSAVE is seen set, through the && chain for osYmm and the
// return before osZmm.
uint64_t SavedRegisterState() {
  uint32_t low = 0;
  uint32_t high = 0;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (uint64_t{high} << 32) | low;
}

InstructionSet Detect() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return InstructionSet::Portable;
  if (!(ecx & bit_SSSE3) || !(ecx & bit_SSE4_1)) return InstructionSet::Portable;
  const bool fma = ecx & bit_FMA;
  // xmm and ymm state, which the OS must save before AVX code may run.
  const bool osYmm = (ecx & bit_OSXSAVE) && (ecx & bit_AVX) && (SavedRegisterState() & 0x6) == 0x6;
  // Leaf 7 overwrites all four registers, so from here ecx holds leaf 7's bits, where VBMI and
  // VNNI are tested.
  if (!osYmm || !fma || !__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx))
    return InstructionSet::Sse41;
  if (!(ebx & bit_AVX2) || !(ebx & bit_BMI2)) return InstructionSet::Sse41;
  // Opmask and both halves of the 32 zmm registers.
  const bool osZmm = (SavedRegisterState() & 0xE6) == 0xE6;
  if (!osZmm || !(ebx & bit_AVX512F) || !(ebx & bit_AVX512BW) || !(ebx & bit_AVX512VL))
    return InstructionSet::Avx2;
  if (!(ecx & bit_AVX512VBMI) || !(ecx & bit_AVX512VNNI)) return InstructionSet::Avx512;
  return InstructionSet::Avx512Vbmi;
}

}  // namespace

InstructionSet BestInstructionSet() {
  // Detection runs once, on the first call. The ceiling is reread on each call, and the comparison
  // relies on the enum's declaration order.
  static const InstructionSet detected = Detect();
  const InstructionSet ceiling = g_ceiling.load(std::memory_order_relaxed);
  return detected < ceiling ? detected : ceiling;
}

bool RunsInstructionSet(InstructionSet set) { return set <= BestInstructionSet(); }

void LimitInstructionSet(InstructionSet ceiling) {
  g_ceiling.store(ceiling, std::memory_order_relaxed);
}

const char* InstructionSetName(InstructionSet set) {
  switch (set) {
    case InstructionSet::Portable: return "portable";
    case InstructionSet::Sse41: return "sse41";
    case InstructionSet::Avx2: return "avx2";
    case InstructionSet::Avx512: return "avx512";
    case InstructionSet::Avx512Vbmi: return "avx512vbmi";
  }
  return "?";
}

bool InstructionSetNamed(const char* name, InstructionSet* set) {
  for (InstructionSet s : {InstructionSet::Portable, InstructionSet::Sse41, InstructionSet::Avx2,
                           InstructionSet::Avx512, InstructionSet::Avx512Vbmi})
    if (std::strcmp(InstructionSetName(s), name) == 0) {
      *set = s;
      return true;
    }
  return false;
}

} // namespace imaging
