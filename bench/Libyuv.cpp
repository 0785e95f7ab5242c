/*
 * Wires libyuv into the benchmark. CapLibyuv masks libyuv's processor flags down to a ceiling, and
 * main does this through CapPeers before any case adds contenders, so every libyuv call afterwards
 * runs under the mask. AddLibyuv adds one contender named "libyuv" for each operation that libyuv
 * offers; the contender takes its sizes and strides from each job, not from the shape.
 */
#include <libyuv.h>

#include <cstdio>

#include <libyuv/cpu_id.h>

#include "bench/Contender.h"

std::string CapLibyuv(imaging::InstructionSet ceiling) {
  using namespace libyuv;
  int off = 0;
  // The tests stack: a lower ceiling also passes every higher one, so an Sse41 ceiling clears the
  // AVX-512 extension bits, BW/VL and the AVX group together.
  if (ceiling < imaging::InstructionSet::Avx512Vbmi)
    off |= kCpuHasAVX512VNNI | kCpuHasAVX512VBMI | kCpuHasAVX512VBMI2 | kCpuHasAVX512VBITALG |
           kCpuHasAVX512VPOPCNTDQ;
  if (ceiling < imaging::InstructionSet::Avx512) off |= kCpuHasAVX512BW | kCpuHasAVX512VL;
  if (ceiling < imaging::InstructionSet::Avx2)
    off |= kCpuHasAVX | kCpuHasAVX2 | kCpuHasFMA3 | kCpuHasF16C | kCpuHasGFNI | kCpuHasSSE42;
  // Here ~off is kCpuInitialized alone, so MaskCpuFlags clears every feature bit while leaving
  // that bit set.
  if (ceiling < imaging::InstructionSet::Sse41) off = ~kCpuInitialized;  // no SIMD at all
  // An uncapped run changes nothing and returns an empty string, which CapPeers leaves out of its
  // report.
  if (off == 0) return "";
  const int before = TestCpuFlag(-1);
  const int after = MaskCpuFlags(~off);
  char text[64];
  // Two 32-bit hex words and the fixed text come to well under 64 characters, so the report is not
  // cut short.
  std::snprintf(text, sizeof text, "libyuv flags %#x -> %#x", unsigned(before), unsigned(after));
  return text;
}

void AddLibyuv(Operation op, const Job&, Contenders& out) {
  switch (op) {
    case Operation::YuvToRgb:
      out.push_back({"libyuv", Role::Peer, [](const Job& j) {
                       // Conversions keep the size, so the input's width and height serve for both
                       // pictures.
                       libyuv::I420ToARGB(j.in.plane[0], j.in.stride[0], j.in.plane[1], j.in.stride[1],
                                          j.in.plane[2], j.in.stride[2], j.out.plane[0], j.out.stride[0],
                                          j.in.size.width, j.in.size.height);
                     }});
      break;
    case Operation::RgbToYuv:
      out.push_back({"libyuv", Role::Peer, [](const Job& j) {
                       libyuv::ARGBToI420(j.in.plane[0], j.in.stride[0], j.out.plane[0], j.out.stride[0],
                                          j.out.plane[1], j.out.stride[1], j.out.plane[2], j.out.stride[2],
                                          j.in.size.width, j.in.size.height);
                     }});
      break;
    case Operation::PlaneLinear:
      out.push_back({"libyuv", Role::Peer, [](const Job& j) {
                       // Scalers take both sizes, and the output size sets the scale factor.
                       libyuv::ScalePlane(j.in.plane[0], j.in.stride[0], j.in.size.width, j.in.size.height,
                                          j.out.plane[0], j.out.stride[0], j.out.size.width, j.out.size.height,
                                          libyuv::kFilterBilinear);
                     }});
      break;
    case Operation::Rgb32Linear:
      out.push_back({"libyuv", Role::Peer, [](const Job& j) {
                       libyuv::ARGBScale(j.in.plane[0], j.in.stride[0], j.in.size.width, j.in.size.height,
                                         j.out.plane[0], j.out.stride[0], j.out.size.width, j.out.size.height,
                                         libyuv::kFilterBilinear);
                     }});
      break;
    case Operation::Rgb32Cubic:
    // With no libyuv contender, these cases take their best peer from OpenCV and swscale.
    case Operation::Rgb32Lanczos: break;  // libyuv has neither filter
  }
}
