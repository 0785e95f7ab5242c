// The frames a case runs on: one (hot: the data stays in the caches) or
// enough distinct ones to fill a given number of bytes (cold: each call
// finds its input and output in memory, as in playback).
#pragma once

#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/Contender.h"

class Frames {
public:
  Frames(Operation op, imaging::ImageSize src, imaging::ImageSize dst, size_t minimumBytes);
  size_t count() const { return jobs_.size(); }
  const Job& operator[](size_t i) const { return jobs_[i]; }

private:
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  Picture Allocate(imaging::ImageSize size, bool planar, int channels);
  std::vector<std::unique_ptr<uint8_t, Free>> blocks_;
  std::vector<Job> jobs_;
};

bool IsPlanarInput(Operation op);
bool IsPlanarOutput(Operation op);
