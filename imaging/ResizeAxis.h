#pragma once
// Building the per-direction tables of a specification: which source
// samples each output reads and with which fixed-point weights.
#include <cstdint>

#include "imaging/ResizeSpec.h"

namespace imaging::rkit::detail {

struct Filter
{
    enum Kind { Triangle, Cubic, Lanczos } kind;
    double b;   // cubic only
    double c;   // cubic only
    int lobes;  // Lanczos only
};

// Samples one output's filter touches before edge folding; stretched by the
// shrink factor when antialiasing.
int64_t FilteredTaps(const Filter& filter, bool antialias, int32_t srcLen, int32_t dstLen);
// Samples an area-weighted output of a shrink touches.
int64_t SuperTaps(int32_t srcLen, int32_t dstLen);
// Stored pairs for a window of that many taps folded into srcLen samples.
int64_t StoredPairs(int64_t taps, int32_t srcLen);

// Places an axis's tables at offset (a multiple of 64) and returns the
// offset past them, or -1 past 2^31 - 1.
int64_t LayoutAxis(Axis& axis, int32_t srcLen, int32_t dstLen, int64_t pairs, int64_t offset);

int64_t WindowTableBytes(int32_t dstLen, int outputsPerWindow);
// Fills the window table at offset for a built axis; false if some block's
// taps do not fit in one window.
bool BuildWindows(const Axis& axis, uint8_t* spec, uint32_t offset, int outputsPerWindow, int channels);

int64_t C1LaneTableBytes(int32_t dstLen);
// Fills the one-plane lane table at offset for a built axis; false if some
// lane's taps do not fit in its 8 samples.
bool BuildC1Lanes(const Axis& axis, uint8_t* spec, uint32_t offset);

int64_t TwoTapLaneTableBytes(int32_t dstLen);
// Fills the two-tap lane table at offset for an axis the two-tap table was
// built for; false if some lane's taps do not fit in its 16 bytes.
bool BuildTwoTapLanes(const Axis& x, uint8_t* spec, uint32_t offset);

int64_t TwoTapTableBytes(int32_t dstLen);
// Fills the two-tap table at offset for built axes; false where the path
// does not apply (more than one pair, or weights that are not a blend).
// windowsFit tells whether every block's taps fit in its window.
bool BuildTwoTap(const Axis& x, const Axis& y, uint8_t* spec, uint32_t offset, bool* windowsFit);

void BuildNearestAxis(const Axis& axis, uint8_t* spec);
void BuildSuperAxis(const Axis& axis, uint8_t* spec);
// scratch holds FilteredTaps doubles, or is null to evaluate the kernel twice.
void BuildFilteredAxis(const Filter& filter, bool antialias, const Axis& axis, uint8_t* spec,
                       double* scratch);

} // namespace imaging::rkit::detail
