/*
 * Builds the bytes of small YUV4MPEG2 and 16-bit PCM WAV files from fixed, index-dependent
 * patterns; TempFile writes such bytes to a uniquely named temporary file that its destructor
 * deletes.
 */
#include "tests/win/companions/MediaFiles.h"

TempFile::TempFile(const std::vector<uint8_t>& bytes)
{
    wchar_t dir[MAX_PATH];
    wchar_t name[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    // With 0 as the unique number, GetTempFileNameW creates the empty file itself; CREATE_ALWAYS
    // then reopens it, and an empty byte vector leaves it zero-length.
    GetTempFileNameW(dir, L"zav", 0, name);
    m_path = name;
    HANDLE h = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    if (!bytes.empty())
        WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
}

TempFile::~TempFile()
{
    DeleteFileW(m_path.c_str());
}

std::vector<uint8_t> FramePixels(int width, int height, int index)
{
    // 4:2:0 layout: a full luma plane plus two chroma planes with halves rounded up, so 5 by 3
    // gives 15 + 2 * 3 * 2 = 27 bytes.
    const size_t bytes = static_cast<size_t>(width) * height + 2 * static_cast<size_t>((width + 1) / 2) * ((height + 1) / 2);
    std::vector<uint8_t> pixels(bytes);
    for (size_t i = 0; i < bytes; ++i)
        pixels[i] = static_cast<uint8_t>(i * 7 + index * 13);
    return pixels;
}

std::vector<uint8_t> MakeY4m(int width, int height, const std::string& tags, int frames, const FramePixelsFn& pixels)
{
    const std::string header = "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " " + tags + "\n";
    std::vector<uint8_t> out(header.begin(), header.end());
    for (int f = 0; f < frames; ++f) {
        const std::string tag = f % 2 ? "FRAME Ixyz\n" : "FRAME\n"; // frame parameters are skipped
        out.insert(out.end(), tag.begin(), tag.end());
        const std::vector<uint8_t> frame = pixels(width, height, f);
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

int16_t WavSample(int frame, int channel)
{
    // Frame 11000, channel 1: (33000 + 1000) % 32768 = 1232.
    return static_cast<int16_t>((frame * 3 + channel * 1000) % 32768);
}

namespace {

void Put(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

} // namespace

std::vector<uint8_t> MakeWav(int rate, int channels, int frames, int bits)
{
    const uint32_t dataBytes = static_cast<uint32_t>(frames * channels * bits / 8);
    std::vector<uint8_t> out;
    PutTag(out, "RIFF");
    // The RIFF size counts everything after itself: WAVE, the fmt header and its 16 bytes, the
    // LIST header and its six bytes, and the data header and samples.
    Put(out, 4 + 8 + 16 + 8 + 6 + 8 + dataBytes, 4);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put(out, 16, 4);
    Put(out, 1, 2);
    Put(out, channels, 2);
    Put(out, rate, 4);
    Put(out, rate * channels * bits / 8, 4);
    Put(out, channels * bits / 8, 2);
    Put(out, bits, 2);
    PutTag(out, "LIST"); // an unknown chunk between format and data
    Put(out, 6, 4);
    out.insert(out.end(), 6, 0);
    PutTag(out, "data");
    Put(out, dataBytes, 4);
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            Put(out, static_cast<uint16_t>(bits == 16 ? WavSample(f, c) : 0), bits / 8);
    return out;
}
