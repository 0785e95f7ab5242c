// Feeds arbitrary bytes to the media parsers and reads every byte they
// claim to have found, so that the sanitizers see any range that lies
// outside the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "companions/WavParser.h"
#include "companions/Y4mParser.h"

namespace {

volatile uint8_t g_sink;

void Touch(const uint8_t* data, size_t size)
{
    uint8_t sum = 0;
    for (size_t i = 0; i < size; ++i)
        sum = static_cast<uint8_t>(sum + data[i]);
    g_sink = sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string error;
    Y4mStream video;
    if (ParseY4m(data, size, video, &error))
        for (size_t offset : video.frameOffsets)
            Touch(data + offset, video.frameBytes);
    WavStream audio;
    if (ParseWav(data, size, audio, &error))
        Touch(data + audio.dataOffset, audio.dataBytes);
    return 0;
}
