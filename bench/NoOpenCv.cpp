// Built when OpenCV's development packages are missing: no OpenCV column.
#include "bench/Contender.h"

void AddOpenCv(Operation, const Job&, Contenders&) {}

std::string OpenCvCpuDisable(imaging::InstructionSet) { return ""; }

bool OpenCvCapped(imaging::InstructionSet, std::string* report) {
  report->clear();
  return true;
}
