#pragma once
// The resize kit: query sizes, prepare a specification once for a pair of
// picture sizes and a filter, then resize any number of 8-bit pictures with
// it. A specification lives in a block the caller owns, holds offsets only
// (the block may be moved between calls) and is only read while resizing, so
// several threads may share it, each with its own work buffer.
//
// Every function returns a status: negative is a failure, zero success,
// positive a warning (the call still did its job).
#include <cstdint>

#include "imaging/ImageSize.h"

namespace imaging::rkit {

enum Status : int
{
    StsNoErr = 0,
    StsNoOperation = 1,          // a destination (or tile) of zero pixels: nothing written
    StsAntialiasIgnored = 2,     // antialiasing asked for a filter that has none
    StsNullPtrErr = -1,
    StsSizeErr = -2,             // negative size, or a source too small for the filter
    StsBadArgErr = -3,           // filter parameters out of range, bad channel count
    StsInterpolationErr = -4,    // unknown interpolation type
    StsSpecErr = -5,             // the specification is not prepared for this resize
    StsBorderErr = -6,           // a border mode the kit does not offer
    StsOutOfRangeErr = -7,       // destination tile outside the prepared destination
    StsSizeOverflowErr = -8,     // the block sizes would not fit in 31 bits
};

enum Interpolation : int
{
    Nearest = 1,
    Linear = 2,
    Cubic = 6,
    Super = 8,
    Lanczos = 16,
};

enum BorderType : int
{
    BorderRepl = 1, // edge pixels stand in for those beyond the source
};

struct Point
{
    int32_t x;
    int32_t y;
};

struct Spec; // opaque; lives in a caller's block of the size GetSize reports

// Picks the processor-specific row kernels. Call once before any resize (the
// DLL does it at load); without it the portable kernels run.
void InitLibrary();

// Which row kernels run: "c" (portable), "avx2", "avx512" or "avx512vbmi"
// (AVX-512 with VBMI and VNNI).
const char* KernelName();

// Switches to the named kernels if this processor runs them; for tests and
// benchmarks that compare the paths. Returns false, changing nothing, if not.
bool SelectKernels(const char* name);

// Byte counts of the specification and of the init buffer. antialiasing is
// non-zero to ask for the antialiasing variant; nearest and super-sampling
// have none and answer StsAntialiasIgnored.
int GetSize(ImageSize src, ImageSize dst, int interpolation, int antialiasing,
            int* specSize, int* initSize);

int InitNearest(ImageSize src, ImageSize dst, Spec* spec);
int InitLinear(ImageSize src, ImageSize dst, Spec* spec);
int InitSuper(ImageSize src, ImageSize dst, Spec* spec);
// B and C of the Mitchell-Netravali family, each within [0, 1].
int InitCubic(ImageSize src, ImageSize dst, float b, float c, Spec* spec, uint8_t* initBuffer);
// lobes: 2 or 3.
int InitLanczos(ImageSize src, ImageSize dst, unsigned lobes, Spec* spec, uint8_t* initBuffer);
int InitAntialiasingLinear(ImageSize src, ImageSize dst, Spec* spec, uint8_t* initBuffer);
int InitAntialiasingCubic(ImageSize src, ImageSize dst, float b, float c, Spec* spec,
                          uint8_t* initBuffer);
int InitAntialiasingLanczos(ImageSize src, ImageSize dst, unsigned lobes, Spec* spec,
                            uint8_t* initBuffer);

// Work buffer for resizing a tile of dstSize with channels 1 or 4.
int GetBufferSize(const Spec* spec, ImageSize dstSize, int channels, int* bufferSize);

// src points at the top-left pixel of the whole source; dst at the top-left
// pixel of the tile (dstOffset, dstSize) of the prepared destination. Steps
// are signed byte distances between rows. Only the source rectangle is read
// and only the tile written.
int ResizeNearest_C1(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, Point dstOffset,
                     ImageSize dstSize, const Spec* spec, uint8_t* buffer);
int ResizeNearest_C4(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, Point dstOffset,
                     ImageSize dstSize, const Spec* spec, uint8_t* buffer);
int ResizeSuper_C1(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, Point dstOffset,
                   ImageSize dstSize, const Spec* spec, uint8_t* buffer);
int ResizeSuper_C4(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, Point dstOffset,
                   ImageSize dstSize, const Spec* spec, uint8_t* buffer);

// The filtered resizes take a border mode (BorderRepl only) and a border
// value per channel, which edge replication does not use.
int ResizeLinear_C1(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, Point dstOffset,
                    ImageSize dstSize, BorderType border, const uint8_t* borderValue,
                    const Spec* spec, uint8_t* buffer);
int ResizeLinear_C4(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, Point dstOffset,
                    ImageSize dstSize, BorderType border, const uint8_t* borderValue,
                    const Spec* spec, uint8_t* buffer);
int ResizeCubic_C1(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, Point dstOffset,
                   ImageSize dstSize, BorderType border, const uint8_t* borderValue,
                   const Spec* spec, uint8_t* buffer);
int ResizeCubic_C4(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, Point dstOffset,
                   ImageSize dstSize, BorderType border, const uint8_t* borderValue,
                   const Spec* spec, uint8_t* buffer);
int ResizeLanczos_C1(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, Point dstOffset,
                     ImageSize dstSize, BorderType border, const uint8_t* borderValue,
                     const Spec* spec, uint8_t* buffer);
int ResizeLanczos_C4(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, Point dstOffset,
                     ImageSize dstSize, BorderType border, const uint8_t* borderValue,
                     const Spec* spec, uint8_t* buffer);
// For a specification from one of the antialiasing preparations.
int ResizeAntialiasing_C1(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep,
                          Point dstOffset, ImageSize dstSize, BorderType border,
                          const uint8_t* borderValue, const Spec* spec, uint8_t* buffer);
int ResizeAntialiasing_C4(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep,
                          Point dstOffset, ImageSize dstSize, BorderType border,
                          const uint8_t* borderValue, const Spec* spec, uint8_t* buffer);

} // namespace imaging::rkit
