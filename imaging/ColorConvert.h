// Conversions between planar YUV 4:2:0 (BT.601, limited range) and 32-bit
// RGB (bytes B, G, R, A in memory), for the DirectDraw views.
//
// Both conversions round the width and height down to even numbers and work
// on blocks of 2 by 2 pixels sharing one U and one V sample. Columns go
// either through the vector form or through the scalar (table) form, whose
// results may differ by a step or two:
//  - when the RGB stride is at least 4 * W16, the Y stride at least W16 and
//    the chroma stride at least W16 / 2 (W16 = even width rounded up to a
//    multiple of 16), the vector form converts W16 columns, writing the
//    columns past the width too (from whatever the input holds there);
//  - otherwise the vector form converts the first (width & ~15) columns and
//    the scalar form the rest up to the even width, writing nothing beyond.
// Rows are never flipped; the last row of an odd height is not written.
// The RGB stride may be negative: the RGB rows then run upward in memory
// from the pointer given, as a bottom-up picture's rows do from its top row,
// and the rules above take the stride's size. Calls with null pointers, Y or
// chroma strides that are not positive, or strides too small for one row of
// the picture convert nothing.
#pragma once

#include <cstdint>

namespace imaging {

// Fills the lookup tables of the scalar form and picks the fastest vector
// kernels the processor offers. Called once at process attach, before any
// conversion; calling it again rebuilds the same state.
void InitColorTables();

// Alpha is never read. yStride applies to the Y plane, chromaStride to both
// U and V.
void ConvertRGB32ToYUV420(uint8_t* y, uint8_t* u, uint8_t* v, int32_t yStride,
                          int32_t chromaStride, const uint8_t* rgb,
                          int32_t rgbStride, int32_t width, int32_t height);

// Every written pixel gets alpha 255.
void ConvertYUV420ToRGB32(uint8_t* rgb, int32_t rgbStride, const uint8_t* y,
                          const uint8_t* u, const uint8_t* v, int32_t yStride,
                          int32_t chromaStride, int32_t width, int32_t height);

} // namespace imaging
