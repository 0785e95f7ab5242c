/*
 * Adds our own kernels as contenders for each operation. One resize cache is made per call and
 * shared through a shared_ptr held by every resize closure, so it lives as long as the Contenders
 * that use it. For yuv>rgb32 it adds two variants beside the default that set the global stream
 * threshold around each call and restore the default after it. Resizes of 32-bit pictures differ
 * only in the flags they pass, and the plane resize passes 0.
 */
#include <cstdint>
#include <memory>
#include <utility>

#include "bench/Contender.h"
#include "imaging/ColorConvert.h"
#include "imaging/ColorKernels.h"
#include "imaging/ResizeCache.h"

void AddOurs(Operation op, const Job&, Contenders& out) {
  auto cache = std::make_shared<imaging::CResizeCache>();
  // Each flags value gets its own closure, all sharing the one cache.
  auto resize = [cache](uint32_t flags) {
    return [cache, flags](const Job& j) {
      imaging::ResizeRGB32(cache.get(), j.in.plane[0], j.in.stride[0], j.in.size, j.out.plane[0], j.out.stride[0],
                  j.out.size, flags);
    };
  };
  switch (op) {
    case Operation::YuvToRgb: {
      const auto convert = [](const Job& j) {
        imaging::ConvertYUV420ToRGB32(j.out.plane[0], j.out.stride[0], j.in.plane[0], j.in.plane[1], j.in.plane[2],
                             j.in.stride[0], j.in.stride[1], j.in.size.width, j.in.size.height);
      };
      out.push_back({"ours", Role::Ours, convert});
      // Both store strategies side by side, whatever the size threshold.
      for (const auto& [name, threshold] : {std::pair{"ours-st", INT64_MAX}, std::pair{"ours-nt", int64_t{0}}})
        out.push_back({name, Role::Variant, [convert, threshold](const Job& j) {
                         imaging::SetStreamThreshold(threshold);
                         convert(j);
                         // The threshold is global to the imaging code, so restoring it keeps the
                         // plain "ours" contender and later cases on the default.
                         imaging::SetStreamThreshold(imaging::kDefaultStreamBytes);
                       }});
      break;
    }
    case Operation::RgbToYuv:
      out.push_back({"ours", Role::Ours, [](const Job& j) {
                       imaging::ConvertRGB32ToYUV420(j.out.plane[0], j.out.plane[1], j.out.plane[2], j.out.stride[0],
                                            j.out.stride[1], j.in.plane[0], j.in.stride[0], j.in.size.width,
                                            j.in.size.height);
                     }});
      break;
    case Operation::PlaneLinear:
      out.push_back({"ours", Role::Ours, [cache](const Job& j) {
                       imaging::ResizePlane(cache.get(), j.in.plane[0], j.in.stride[0], j.in.size, j.out.plane[0],
                                   j.out.stride[0], j.out.size, 0);
                     }});
      break;
    case Operation::Rgb32Linear: out.push_back({"ours", Role::Ours, resize(2)}); break;
    case Operation::Rgb32Cubic: out.push_back({"ours", Role::Ours, resize(4)}); break;
    case Operation::Rgb32Lanczos: out.push_back({"ours", Role::Ours, resize(16)}); break;
  }
}
