extern "C" {
#include <libavutil/cpu.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <memory>

#include "bench/Contender.h"

namespace {

// Lets shared_ptr free the context with sws_freeContext when the last copy of the contender goes.
struct ContextFree {
  void operator()(SwsContext* c) const { sws_freeContext(c); }
};

// The context is built once, outside the timed calls, from the shape's sizes and pixel formats;
// every job run through it must have those sizes. A shared_ptr keeps the closure copyable, as
// std::function requires.
Contender Make(const char* name, const Job& shape, AVPixelFormat from, AVPixelFormat to, int flags) {
  std::shared_ptr<SwsContext> context(sws_getContext(shape.in.size.width, shape.in.size.height, from,
                                                     shape.out.size.width, shape.out.size.height, to, flags,
                                                     nullptr, nullptr, nullptr),
                                      ContextFree());
  return {name, Role::Peer, [context](const Job& j) {
            // The whole picture goes in one slice from row 0; packed pictures pass null pointers
            // and stride 0 for planes 1 and 2.
            sws_scale(context.get(), j.in.plane, j.in.stride, 0, j.in.size.height, j.out.plane, j.out.stride);
          }};
}

}  // namespace

// Contexts made from here on pick their kernels from the forced flags.
std::string CapSwscale(imaging::InstructionSet ceiling) {
  int off = 0;
  // As in the other caps, the tests stack, so a lower ceiling clears every group above it.
  if (ceiling < imaging::InstructionSet::Avx512Vbmi) off |= AV_CPU_FLAG_AVX512ICL;
  if (ceiling < imaging::InstructionSet::Avx512) off |= AV_CPU_FLAG_AVX512;
  if (ceiling < imaging::InstructionSet::Avx2)
    off |= AV_CPU_FLAG_AVX | AV_CPU_FLAG_AVXSLOW | AV_CPU_FLAG_AVX2 | AV_CPU_FLAG_FMA3 | AV_CPU_FLAG_FMA4 |
           AV_CPU_FLAG_XOP | AV_CPU_FLAG_SSE42;
  // ~0 turns before & ~off into 0, so no SIMD flag is forced on.
  if (ceiling < imaging::InstructionSet::Sse41) off = ~0;  // no SIMD at all
  if (off == 0) return "";
  const int before = av_get_cpu_flags();
  // The forced flags affect only contexts made later; CapPeers runs before RunCase makes any
  // contender, so every swscale context is capped.
  av_force_cpu_flags(before & ~off);
  char text[64];
  std::snprintf(text, sizeof text, "swscale flags %#x -> %#x", unsigned(before), unsigned(av_get_cpu_flags()));
  return text;
}

void AddSwscale(Operation op, const Job& shape, Contenders& out) {
  switch (op) {
    case Operation::YuvToRgb:
      out.push_back(Make("swscale", shape, AV_PIX_FMT_YUV420P, AV_PIX_FMT_BGRA, SWS_POINT));
      break;
    case Operation::RgbToYuv:
      out.push_back(Make("swscale", shape, AV_PIX_FMT_BGRA, AV_PIX_FMT_YUV420P, SWS_POINT));
      break;
    case Operation::PlaneLinear:
      out.push_back(Make("swscale", shape, AV_PIX_FMT_GRAY8, AV_PIX_FMT_GRAY8, SWS_BILINEAR));
      break;
    case Operation::Rgb32Linear:
      out.push_back(Make("swscale", shape, AV_PIX_FMT_BGRA, AV_PIX_FMT_BGRA, SWS_BILINEAR));
      break;
    case Operation::Rgb32Cubic:
      out.push_back(Make("swscale", shape, AV_PIX_FMT_BGRA, AV_PIX_FMT_BGRA, SWS_BICUBIC));
      break;
    case Operation::Rgb32Lanczos:
      out.push_back(Make("swscale", shape, AV_PIX_FMT_BGRA, AV_PIX_FMT_BGRA, SWS_LANCZOS));
      break;
  }
}
