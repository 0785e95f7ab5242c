/*
 * Parses a YUV4MPEG2 image held in memory. ParseY4m takes the first line as the stream header, and
 * ParseHeader reads its space-separated tagged fields into a Y4mStream and works out the packed
 * frame size. After that, each frame is a FRAME line followed by exactly frameBytes of pixels. The
 * first frame that is malformed or cut short ends the list and marks the stream truncated; only
 * header problems fail the parse.
 */
#include "companions/Y4mParser.h"

#include <cstring>
#include <string_view>

#include "companions/MediaLimits.h"

namespace {

constexpr std::string_view kMagic = "YUV4MPEG2";
constexpr std::string_view kFrameTag = "FRAME";
// Longer header lines than this are taken as garbage, not searched to the end.
constexpr size_t kMaxLine = 4096;

bool Fail(std::string* error, const char* message)
{
    if (error)
        *error = message;
    return false;
}

// The line starting at pos, without its '\n'; false when no '\n' comes soon.
bool TakeLine(const uint8_t* data, size_t size, size_t pos, std::string_view& line, size_t& next)
{
    // The search never reads past the data, nor more than kMaxLine bytes from pos.
    const size_t limit = size - pos < kMaxLine ? size - pos : kMaxLine;
    const void* nl = std::memchr(data + pos, '\n', limit);
    if (!nl)
        return false;
    const size_t len = static_cast<const uint8_t*>(nl) - (data + pos);
    line = std::string_view(reinterpret_cast<const char*>(data + pos), len);
    // next points just past the newline, at the start of the following line or of the frame
    // pixels.
    next = pos + len + 1;
    return true;
}

bool ParseUnsigned(std::string_view text, uint32_t& value)
{
    if (text.empty())
        return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
        // Checked after every digit, so v cannot overflow. The cap at the int32 maximum lets
        // widths and heights convert to int32_t unchanged.
        if (v > 0x7FFFFFFF)
            return false;
    }
    value = static_cast<uint32_t>(v);
    return true;
}

bool ParseRatio(std::string_view text, uint32_t& num, uint32_t& den)
{
    // Splits at the first colon: "30000:1001" gives 30000 and 1001, while a second colon makes the
    // denominator fail.
    const size_t colon = text.find(':');
    return colon != std::string_view::npos && ParseUnsigned(text.substr(0, colon), num) &&
           ParseUnsigned(text.substr(colon + 1), den);
}

bool IsSupportedColour(std::string_view tag)
{
    return tag == "420" || tag == "420jpeg" || tag == "420paldv" || tag == "420mpeg2";
}

bool ParseHeader(std::string_view line, Y4mStream& out, std::string* error)
{
    // The magic must be the whole line or be followed by a space, so "YUV4MPEG2X" is rejected.
    if (line.substr(0, kMagic.size()) != kMagic || (line.size() > kMagic.size() && line[kMagic.size()] != ' '))
        return Fail(error, "Not a YUV4MPEG2 stream.");
    uint32_t width = 0, height = 0;
    bool haveRate = false;
    size_t pos = kMagic.size();
    while (pos < line.size()) {
        while (pos < line.size() && line[pos] == ' ')
            ++pos;
        size_t end = line.find(' ', pos);
        if (end == std::string_view::npos)
            end = line.size();
        const std::string_view token = line.substr(pos, end - pos);
        pos = end;
        if (token.empty())
            continue;
        // The first character picks the field and the rest is its value; a repeated field keeps
        // its last value.
        const std::string_view value = token.substr(1);
        switch (token[0]) {
        case 'W':
            if (!ParseUnsigned(value, width))
                return Fail(error, "The stream header has a malformed width.");
            break;
        case 'H':
            if (!ParseUnsigned(value, height))
                return Fail(error, "The stream header has a malformed height.");
            break;
        case 'F':
            if (!ParseRatio(value, out.rateNum, out.rateDen) || out.rateNum == 0 || out.rateDen == 0)
                return Fail(error, "The stream header has a malformed frame rate.");
            haveRate = true;
            break;
        case 'A':
            if (!ParseRatio(value, out.aspectNum, out.aspectDen))
                return Fail(error, "The stream header has a malformed pixel aspect.");
            // Either half being zero means an open aspect, stored as 0:0.
            if (out.aspectNum == 0 || out.aspectDen == 0)
                out.aspectNum = out.aspectDen = 0;
            break;
        case 'C':
            // A stream with no C field is read as 4:2:0.
            if (!IsSupportedColour(value))
                return Fail(error, "Only 8-bit 4:2:0 YUV4MPEG2 streams are supported.");
            break;
        default: // interlacing, comments and extensions do not change the pixels
            break;
        }
    }
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
        return Fail(error, "The stream header has no usable picture size.");
    if (!haveRate)
        return Fail(error, "The stream header has no frame rate.");
    out.width = static_cast<int32_t>(width);
    out.height = static_cast<int32_t>(height);
    // Chroma halves round up: a 5x3 picture has 3x2 chroma planes and frameBytes of 15 + 2 * 6 =
    // 27.
    out.chromaWidth = (out.width + 1) / 2;
    out.chromaHeight = (out.height + 1) / 2;
    out.frameBytes = static_cast<size_t>(out.width) * out.height +
                     2 * static_cast<size_t>(out.chromaWidth) * out.chromaHeight;
    return true;
}

} // namespace

bool ParseY4m(const uint8_t* data, size_t size, Y4mStream& out, std::string* error)
{
    out = Y4mStream{};
    if (!data || size == 0)
        return Fail(error, "Not a YUV4MPEG2 stream.");
    std::string_view line;
    size_t pos = 0;
    if (!TakeLine(data, size, 0, line, pos)) {
        const bool magic = size >= kMagic.size() && std::memcmp(data, kMagic.data(), kMagic.size()) == 0;
        return Fail(error, magic ? "The stream header is cut short." : "Not a YUV4MPEG2 stream.");
    }
    if (!ParseHeader(line, out, error))
        return false;

    // Data that ends exactly where a frame ends leaves truncated false.
    while (pos < size) {
        size_t pixels = 0;
        // A frame needs its FRAME line, bare or followed by a space and parameters, and all
        // frameBytes after it.
        if (!TakeLine(data, size, pos, line, pixels) || line.substr(0, kFrameTag.size()) != kFrameTag ||
            (line.size() > kFrameTag.size() && line[kFrameTag.size()] != ' ') || size - pixels < out.frameBytes) {
            out.truncated = true;
            break;
        }
        out.frameOffsets.push_back(pixels);
        pos = pixels + out.frameBytes;
    }
    return true;
}
