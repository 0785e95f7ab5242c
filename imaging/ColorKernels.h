// Internal to the colour conversion: the row kernels of the vector form, one
// set per instruction set, the scalar (table) form, and the choice among the
// kernel sets. The picture-level functions in ColorConvert.cpp are the only
// callers apart from the tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/CpuFeatures.h"

namespace imaging {

// Converts `columns` columns (a multiple of the kernel's step) of two picture
// rows that share one chroma row. With `stream` set the kernel may write the
// RGB rows with non-temporal stores; the caller then fences.
using YuvToRgbRows = void (*)(uint8_t* rgb0, uint8_t* rgb1, const uint8_t* y0,
                              const uint8_t* y1, const uint8_t* u,
                              const uint8_t* v, ptrdiff_t columns, bool stream);
using RgbToYuvRows = void (*)(uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v,
                              const uint8_t* rgb0, const uint8_t* rgb1,
                              ptrdiff_t columns);

// One instruction set's kernels of the vector form. Every set gives the same
// bytes; columns left below a set's step go to the narrower set.
struct VectorKernels {
  YuvToRgbRows toRgb;
  ptrdiff_t toRgbStep;
  RgbToYuvRows toYuv;
  ptrdiff_t toYuvStep;
  const VectorKernels* narrower;
};

extern const VectorKernels kPortableKernels;  // plain C, step 2
extern const VectorKernels kSse41Kernels;
extern const VectorKernels kAvx2Kernels;
// AVX-512 F/BW with VNNI and VBMI.
extern const VectorKernels kAvx512Kernels;

// The scalar form; any even number of columns.
void ScalarYuvToRgbRows(uint8_t* rgb0, uint8_t* rgb1, const uint8_t* y0,
                        const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                        ptrdiff_t columns);
void ScalarRgbToYuvRows(uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v,
                        const uint8_t* rgb0, const uint8_t* rgb1,
                        ptrdiff_t columns);
void FillColorTables();

enum class ColorPath { Portable, Sse41, Avx2, Avx512 };

// The instruction set each path's file is built for.
InstructionSet ColorPathLevel(ColorPath path);

bool ColorPathSupported(ColorPath path);
ColorPath BestColorPath();
// Routes the vector form through `path` from now on; false (and no change)
// when the processor lacks it. InitColorTables selects the best path; tests
// use this to compare every path with the portable one.
bool UseColorPath(ColorPath path);
const VectorKernels& ActiveVectorKernels();

// RGB output of at least this many bytes is written with streaming stores;
// benchmarks move it to weigh the two store strategies. Measured: on an
// AMD EPYC (Zen 5) the two are equal from memory, and from the caches equal
// at 1920x1080 but streaming is 30% slower at 1280x720 (the frame stays in
// the last-level cache, where the blit that follows reads it); on an Intel
// Xeon, from memory, streaming runs at twice the speed of ordinary stores.
// The AVX2 set's 32-byte streaming stores on the same EPYC ran 0 to 25%
// slower than ordinary ones from memory; one threshold still serves every
// set, the Xeon's gain and the write-combined surfaces below weighing more.
// On Windows a view's surface is write-combined video memory, which wants
// streaming stores; under Wine the blit takes over ten times the conversion
// and hides the difference.
constexpr int64_t kDefaultStreamBytes = int64_t{4} << 20;
void SetStreamThreshold(int64_t bytes);

} // namespace imaging
