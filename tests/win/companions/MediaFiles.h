#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Small media files that a test writes and removes again.
class TempFile
{
public:
    explicit TempFile(const std::vector<uint8_t>& bytes);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::wstring& Path() const { return m_path; }

private:
    std::wstring m_path;
};

// The pixel bytes of frame `index` as the tests write them.
std::vector<uint8_t> FramePixels(int width, int height, int index);

// A YUV4MPEG2 stream: `tags` follow W and H in the header (e.g. "F25:1
// C420jpeg"); then `frames` whole frames of `pixels` (FramePixels unless told).
using FramePixelsFn = std::function<std::vector<uint8_t>(int width, int height, int index)>;
std::vector<uint8_t> MakeY4m(int width, int height, const std::string& tags, int frames,
                             const FramePixelsFn& pixels = FramePixels);

// A 16-bit PCM WAV file; sample s of channel c is (s * 3 + c * 1000) mod 32768.
int16_t WavSample(int frame, int channel);
std::vector<uint8_t> MakeWav(int rate, int channels, int frames, int bits = 16);
