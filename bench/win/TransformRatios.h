#pragma once

// The video transform of the registered companion DLL, created through COM,
// beside the work it is held to in the same run: a plain copy of its output's
// bytes when it keeps the pixel format, ConvertYUV420ToRGB32 of the same
// frame when it converts. Hot (one frame over and over) and cold (frames
// rotating over more memory than the caches hold). False when the DLL's
// transform cannot be had.
bool TimeTransformRatios();
