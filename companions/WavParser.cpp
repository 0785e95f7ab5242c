/*
 * Parses a RIFF WAVE image held in memory. ParseWav walks the chunks after the 12-byte RIFF
 * header, passes the format chunk to ParseFormat, records where the data chunk lies and trims it
 * to whole sample frames. Every failure returns false, with a fixed message in *error when one is
 * given.
 */
#include "companions/WavParser.h"

#include <cstring>

#include "companions/MediaLimits.h"

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// The PCM sub-format GUID after its first two bytes (which hold the tag).
constexpr uint8_t kPcmGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                      0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

bool Fail(std::string* error, const char* message)
{
    if (error)
        *error = message;
    return false;
}

// Multi-byte RIFF fields are little-endian: the bytes 0x10 0x27 read as 10000.
uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t Read32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

bool ParseFormat(const uint8_t* fmt, size_t size, WavStream& out, std::string* error)
{
    if (size < 16)
        return Fail(error, "The WAV format chunk is too short.");
    uint16_t tag = Read16(fmt);
    if (tag == kFormatExtensible) {
        if (size < 40)
            return Fail(error, "The WAV format chunk is too short.");
        // The extensible header counts as PCM only when its sub-format starts with the PCM tag and
        // ends with the fixed tail; anything else becomes tag 0 and fails below.
        tag = Read16(fmt + 24) == kFormatPcm && std::memcmp(fmt + 26, kPcmGuidTail, sizeof kPcmGuidTail) == 0
                  ? kFormatPcm
                  : 0;
    }
    const uint16_t channels = Read16(fmt + 2);
    const uint32_t rate = Read32(fmt + 4);
    const uint16_t blockAlign = Read16(fmt + 12);
    const uint16_t bits = Read16(fmt + 14);
    if (tag != kFormatPcm || bits != 16)
        return Fail(error, "Only 16-bit PCM WAV files are supported.");
    // Each sample frame must take exactly two bytes per channel, so stereo needs a block align of
    // 4.
    if (channels == 0 || channels > kMaxChannels || rate == 0 || rate > kMaxRate || blockAlign != channels * 2)
        return Fail(error, "The WAV format chunk holds impossible values.");
    out.channels = channels;
    out.sampleRate = static_cast<int32_t>(rate);
    return true;
}

} // namespace

bool ParseWav(const uint8_t* data, size_t size, WavStream& out, std::string* error)
{
    out = WavStream{};
    if (!data || size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return Fail(error, "Not a RIFF WAVE file.");

    bool haveFormat = false;
    bool haveData = false;
    size_t pos = 12;
    while (size - pos >= 8 && !(haveFormat && haveData)) {
        const uint8_t* header = data + pos;
        const size_t body = pos + 8;
        const size_t declared = Read32(header + 4);
        // A chunk that claims more bytes than remain is read only as far as the file goes; a cut
        // format chunk shorter than 16 bytes then fails in ParseFormat.
        const size_t present = size - body < declared ? size - body : declared;
        if (std::memcmp(header, "fmt ", 4) == 0) {
            if (!ParseFormat(data + body, present, out, error))
                return false;
            haveFormat = true;
        } else if (std::memcmp(header, "data", 4) == 0) {
            out.dataOffset = body;
            out.dataBytes = present;
            out.truncated = present < declared;
            haveData = true;
        }
        // Nothing can follow a chunk that runs past the end of the file, so the walk stops.
        if (present < declared)
            break;
        // Chunks are padded to even sizes.
        pos = body + declared + (declared & 1);
        // Keeps pos at or below size for the loop test, so size - pos cannot wrap.
        if (pos > size)
            break;
    }
    if (!haveFormat)
        return Fail(error, "The WAV file has no format chunk.");
    if (!haveData)
        return Fail(error, "The WAV file has no data chunk.");
    const size_t frame = static_cast<size_t>(out.channels) * 2;
    if (out.dataBytes % frame != 0) {
        // Drops a partial frame: stereo data of 1002 bytes keeps 1000.
        out.dataBytes -= out.dataBytes % frame;
        out.truncated = true;
    }
    return true;
}
