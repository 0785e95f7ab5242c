// Which kernel set the vector form runs on: picked from the processor's
// features (and the registers the OS saves) at InitColorTables.
#include <cpuid.h>

#include <atomic>

#include "ColorKernels.h"

namespace {

// Portable until InitColorTables picks; tests may switch it.
std::atomic<const VectorKernels*> g_active{&kPortableKernels};

struct CpuFeatures {
  bool sse41 = false;
  bool avx2 = false;
  bool avx512 = false;  // F, BW, VNNI and VBMI
};

uint64_t EnabledRegisterState() {
  uint32_t low = 0;
  uint32_t high = 0;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (uint64_t{high} << 32) | low;
}

CpuFeatures DetectFeatures() {
  CpuFeatures f;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return f;
  f.sse41 = (ecx & bit_SSSE3) && (ecx & bit_SSE4_1);
  const bool osSavesYmm = (ecx & bit_OSXSAVE) && (ecx & bit_AVX) &&
                          (EnabledRegisterState() & 0x6) == 0x6;
  if (!osSavesYmm || !__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx))
    return f;
  f.avx2 = f.sse41 && (ebx & bit_AVX2);
  // Opmask and both halves of the 32 zmm registers.
  const bool osSavesZmm = (EnabledRegisterState() & 0xE6) == 0xE6;
  f.avx512 = f.avx2 && osSavesZmm && (ebx & bit_AVX512F) && (ebx & bit_AVX512BW) &&
             (ecx & bit_AVX512VNNI) && (ecx & bit_AVX512VBMI);
  return f;
}

const VectorKernels* KernelsOf(ColorPath path) {
  switch (path) {
    case ColorPath::Portable: return &kPortableKernels;
    case ColorPath::Sse41: return &kSse41Kernels;
    case ColorPath::Avx2: return &kAvx2Kernels;
    case ColorPath::Avx512: return &kAvx512Kernels;
  }
  return nullptr;
}

}  // namespace

bool ColorPathSupported(ColorPath path) {
  const CpuFeatures features = DetectFeatures();
  switch (path) {
    case ColorPath::Portable: return true;
    case ColorPath::Sse41: return features.sse41;
    case ColorPath::Avx2: return features.avx2;
    case ColorPath::Avx512: return features.avx512;
  }
  return false;
}

ColorPath BestColorPath() {
  for (ColorPath path : {ColorPath::Avx512, ColorPath::Avx2, ColorPath::Sse41})
    if (ColorPathSupported(path)) return path;
  return ColorPath::Portable;
}

bool UseColorPath(ColorPath path) {
  if (!ColorPathSupported(path)) return false;
  g_active.store(KernelsOf(path), std::memory_order_relaxed);
  return true;
}

const VectorKernels& ActiveVectorKernels() {
  return *g_active.load(std::memory_order_relaxed);
}
