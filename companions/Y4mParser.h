#pragma once
// YUV4MPEG2 streams with 8-bit 4:2:0 pictures, read from bytes in memory.
// No Win32 dependency: the parser builds natively too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Y4mStream
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t chromaWidth = 0;  // the file's chroma planes: halves rounded up
    int32_t chromaHeight = 0;
    uint32_t rateNum = 0;     // frames per second = rateNum / rateDen
    uint32_t rateDen = 0;
    uint32_t aspectNum = 0;   // pixel aspect; 0:0 when the file leaves it open
    uint32_t aspectDen = 0;
    size_t frameBytes = 0;    // Y, then Cb, then Cr, each plane packed
    std::vector<size_t> frameOffsets; // where each whole frame's pixels start
    bool truncated = false;   // bytes after the last whole frame were dropped
};

// Reads the stream header and finds every whole frame. A header that is
// missing, malformed or not 8-bit 4:2:0 fails with a message in *error; a
// frame cut short or anything unreadable after a frame ends the stream
// there.
bool ParseY4m(const uint8_t* data, size_t size, Y4mStream& out, std::string* error);
