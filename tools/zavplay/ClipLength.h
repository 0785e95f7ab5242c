#pragma once

#include <string>

// The length in ms of a YUV4MPEG2 file and of a 16-bit PCM WAV file (either
// path may be empty), the longer of the two; 0 when neither can be read.
double ClipLengthMs(const std::wstring& y4mPath, const std::wstring& wavPath);
