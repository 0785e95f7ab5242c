/*
 * Works out a clip's play length by reading each whole file into memory and handing it to the
 * companion parsers. The video length comes from the frame count and frame rate, and the sound
 * length from the PCM data size. The longer of the two wins.
 */
#include "tools/zavplay/ClipLength.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "companions/WavParser.h"
#include "companions/Y4mParser.h"

namespace {

// Returns the whole file, or an empty vector when the file cannot be opened, is empty, or the
// single read comes up short.
std::vector<uint8_t> ReadAll(const std::wstring& path)
{
    std::vector<uint8_t> bytes;
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    LARGE_INTEGER size = {};
    if (::GetFileSizeEx(file, &size) && size.QuadPart > 0) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD got = 0;
        if (!::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) || got != bytes.size())
            bytes.clear();
    }
    ::CloseHandle(file);
    return bytes;
}

} // namespace

double ClipLengthMs(const std::wstring& y4mPath, const std::wstring& wavPath)
{
    double lengthMs = 0.0;
    if (!y4mPath.empty()) {
        const std::vector<uint8_t> bytes = ReadAll(y4mPath);
        Y4mStream stream;
        // A zero rateNum would divide by zero, so such a stream counts as length 0. For example,
        // 250 frames at rate 25/1 give 250*1000*1/25 = 10000 ms.
        if (!bytes.empty() && ParseY4m(bytes.data(), bytes.size(), stream, nullptr) && stream.rateNum)
            lengthMs = static_cast<double>(stream.frameOffsets.size()) * 1000.0 * stream.rateDen / stream.rateNum;
    }
    if (!wavPath.empty()) {
        const std::vector<uint8_t> bytes = ReadAll(wavPath);
        WavStream stream;
        // Two bytes per sample per channel are assumed, i.e. 16-bit PCM. For example, 1764000 data
        // bytes at 44100 Hz stereo give 1764000*1000/(2*2*44100) = 10000 ms.
        if (!bytes.empty() && ParseWav(bytes.data(), bytes.size(), stream, nullptr) && stream.sampleRate > 0 &&
            stream.channels > 0)
            lengthMs = std::max(lengthMs, static_cast<double>(stream.dataBytes) * 1000.0 /
                                              (2.0 * stream.channels * stream.sampleRate));
    }
    return lengthMs;
}
