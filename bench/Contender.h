// What the benchmark times: an operation on a picture shape, run by us, by
// each peer library that offers it, and by the floor kernels, all on the
// same frames.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imaging/CpuFeatures.h"
#include "imaging/ImageSize.h"

enum class Operation { YuvToRgb, RgbToYuv, PlaneLinear, Rgb32Linear, Rgb32Cubic, Rgb32Lanczos };

// Planar YUV 4:2:0 lies in one block, Y then U then V (as OpenCV wants it);
// a packed picture or a single plane uses plane[0] only.
struct Picture {
  imaging::ImageSize size;
  uint8_t* plane[3];
  int stride[3];
  size_t bytes;  // of the whole block from plane[0]
};

struct Job {
  Picture in, out;
};

// A variant is ours with a setting changed, shown beside the default.
enum class Role { Ours, Variant, Peer, Floor };

struct Contender {
  std::string name;
  Role role;
  std::function<void(const Job&)> run;
};

using Contenders = std::vector<Contender>;

// Each adds what it has for the operation, nothing when it has none.
void AddOurs(Operation op, const Job& shape, Contenders& out);
void AddLibyuv(Operation op, const Job& shape, Contenders& out);
void AddSwscale(Operation op, const Job& shape, Contenders& out);
void AddOpenCv(Operation op, const Job& shape, Contenders& out);
// Read the input once and write the output once, with ordinary and with
// streaming stores: what memory allows, with no arithmetic.
void AddFloors(Operation op, const Job& shape, Contenders& out);

// Each peer held to what a processor capped at `ceiling` would run, so a
// capped run compares like with like. Each returns what it turned off.
std::string CapLibyuv(imaging::InstructionSet ceiling);
std::string CapSwscale(imaging::InstructionSet ceiling);
// OpenCV reads its switch (the OPENCV_CPU_DISABLE variable) once, as it
// loads: the value that caps it at `ceiling` ("" for none), and, in the
// process started with it, what is off; fails when a feature asked off is
// still on.
std::string OpenCvCpuDisable(imaging::InstructionSet ceiling);
bool OpenCvCapped(imaging::InstructionSet ceiling, std::string* report);
