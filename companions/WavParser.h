#pragma once
// RIFF WAVE files holding 16-bit PCM, read from bytes in memory. No Win32
// dependency: the parser builds natively too.
#include <cstddef>
#include <cstdint>
#include <string>

struct WavStream
{
    int32_t sampleRate = 0;
    int32_t channels = 0;
    size_t dataOffset = 0; // interleaved little-endian 16-bit samples
    size_t dataBytes = 0;  // whole sample frames only
    bool truncated = false; // the data chunk was cut short or ended mid-frame
};

// Finds the format and the data chunk. Anything but 16-bit PCM, or a file
// without both chunks, fails with a message in *error; a data chunk cut
// short keeps the whole sample frames that are there.
bool ParseWav(const uint8_t* data, size_t size, WavStream& out, std::string* error);
