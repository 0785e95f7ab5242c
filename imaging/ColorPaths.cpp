// Which kernel set the vector form runs on: picked at InitColorTables from
// the imaging code's processor check.
#include <atomic>

#include "imaging/ColorKernels.h"
#include "imaging/CpuFeatures.h"

namespace imaging {

namespace {

// Portable until InitColorTables picks; tests may switch it.
std::atomic<const VectorKernels*> g_active{&kPortableKernels};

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

InstructionSet ColorPathLevel(ColorPath path) {
  switch (path) {
    case ColorPath::Portable: return InstructionSet::Portable;
    case ColorPath::Sse41: return InstructionSet::Sse41;
    case ColorPath::Avx2: return InstructionSet::Avx2;
    case ColorPath::Avx512: return InstructionSet::Avx512Vbmi;
  }
  return InstructionSet::Portable;
}

bool ColorPathSupported(ColorPath path) { return RunsInstructionSet(ColorPathLevel(path)); }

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

} // namespace imaging
