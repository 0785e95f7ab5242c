/*
 * Allocates pseudo-random picture blocks and pairs them into jobs for one operation. The
 * constructor keeps adding input/output pairs until their bytes reach minimumBytes; its do-while
 * means 0 still gives exactly one pair. Each Picture points into a block that blocks_ owns, so the
 * jobs are valid only while their Frames lives.
 */
#include "bench/Frames.h"

#include <algorithm>
#include <cstring>

namespace {

// Random bytes, so no kernel meets a shortcut.
void Fill(uint8_t* p, size_t bytes, uint64_t seed) {
  // Adding 1 keeps the xorshift state nonzero when the seed is 0, as it is for the first block; a
  // zero state would stay zero and fill the block with zeros.
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  // Steps of 8 bytes stay inside the block because Allocate rounds every size up to a multiple of
  // 64.
  for (size_t i = 0; i < bytes; i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::memcpy(p + i, &x, 8);
  }
}

int ChannelsOf(Operation op) { return op == Operation::PlaneLinear ? 1 : 4; }

}  // namespace

bool IsPlanarInput(Operation op) { return op == Operation::YuvToRgb; }
bool IsPlanarOutput(Operation op) { return op == Operation::RgbToYuv; }

Picture Frames::Allocate(imaging::ImageSize size, bool planar, int channels) {
  const size_t w = size.width, h = size.height;
  const size_t luma = planar ? w * h : w * h * channels;
  // For planar 1920x1080 the luma is 2,073,600 bytes and each chroma plane 960*540 = 518,400, so
  // the block is 3,110,400 bytes, already a multiple of 64.
  const size_t chroma = planar ? w / 2 * (h / 2) : 0;
  // Whole lines of 64 bytes, so the floor kernels read and write in blocks.
  const size_t bytes = (luma + 2 * chroma + 63) / 64 * 64;
  uint8_t* block = static_cast<uint8_t*>(std::aligned_alloc(64, bytes));
  Fill(block, bytes, blocks_.size());
  blocks_.emplace_back(block);
  Picture p{size, {block, nullptr, nullptr}, {int(planar ? w : w * channels), 0, 0}, bytes};
  if (planar) {
    p.plane[1] = block + luma;
    p.plane[2] = block + luma + chroma;
    p.stride[1] = p.stride[2] = int(w / 2);
  }
  return p;
}

Frames::Frames(Operation op, imaging::ImageSize src, imaging::ImageSize dst, size_t minimumBytes) {
  size_t bytes = 0;
  // Cold at 128 MB with 1920x1080 yuv>rgb32: each pair is 3,110,400 + 8,294,400 = 11,404,800
  // bytes, so the loop stops after 12 pairs.
  do {
    Job job{Allocate(src, IsPlanarInput(op), ChannelsOf(op)), Allocate(dst, IsPlanarOutput(op), ChannelsOf(op))};
    bytes += job.in.bytes + job.out.bytes;
    jobs_.push_back(job);
  } while (bytes < minimumBytes);
}
