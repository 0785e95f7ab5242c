// Built when OpenCV's development packages are missing: no OpenCV column.
#include "Contender.h"

void AddOpenCv(Operation, const Job&, Contenders&) {}
