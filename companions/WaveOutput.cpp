/*
 * Plays 16-bit PCM through the wave-out API straight from the chunks' own memory. Add prepares and
 * writes one header per chunk and keeps the chunk's reference in m_blocks until Collect or Stop
 * moves it to the caller's release list. Positions come from the device's byte count, measured
 * from m_dBase, which Start sets. ResetDevice brings the device and both counters back to zero.
 */
#include "companions/WaveOutput.h"

#include <algorithm>
#include <type_traits>

std::unique_ptr<CWaveOutput> CWaveOutput::Open(UINT device, int sampleRate, int channels, HANDLE done)
{
    if (sampleRate <= 0 || channels <= 0 || channels > 8)
        return nullptr;
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = static_cast<WORD>(channels);
    format.nSamplesPerSec = static_cast<DWORD>(sampleRate);
    format.wBitsPerSample = 16;
    format.nBlockAlign = static_cast<WORD>(channels * 2);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    HWAVEOUT handle = nullptr;
    if (::waveOutOpen(&handle, device, &format, reinterpret_cast<DWORD_PTR>(done), 0, CALLBACK_EVENT) !=
        MMSYSERR_NOERROR)
        return nullptr;
    // Owned by the guard until the output holds it: making the output can
    // throw (its containers allocate).
    struct Close
    {
        void operator()(HWAVEOUT h) const { ::waveOutClose(h); }
    };
    std::unique_ptr<std::remove_pointer_t<HWAVEOUT>, Close> guard(handle);
    ::waveOutPause(handle);
    std::unique_ptr<CWaveOutput> output(new CWaveOutput(handle, sampleRate, channels));
    guard.release();
    return output;
}

CWaveOutput::CWaveOutput(HWAVEOUT device, int sampleRate, int channels)
    : m_hDevice(device), m_nRate(sampleRate), m_nChannels(channels)
{
}

CWaveOutput::~CWaveOutput()
{
    ResetDevice();
    for (const auto& block : m_blocks)
        block->chunk->Release();
    ::waveOutClose(m_hDevice);
}

double CWaveOutput::DeviceMs() const
{
    MMTIME time{};
    time.wType = TIME_BYTES;
    if (::waveOutGetPosition(m_hDevice, &time, sizeof time) != MMSYSERR_NOERROR || time.wType != TIME_BYTES)
        return m_dBase;
    // Bytes played divided by bytes per second: 176400 bytes at 44100 Hz stereo give 1000 ms.
    return static_cast<double>(time.u.cb) * 1000.0 / (static_cast<double>(m_nRate) * m_nChannels * 2);
}

void CWaveOutput::ResetDevice()
{
    // Reset hands every block back, done, and the position goes to 0.
    ::waveOutReset(m_hDevice);
    for (const auto& block : m_blocks)
        ::waveOutUnprepareHeader(m_hDevice, &block->header, sizeof block->header);
    // Both counters follow the device position back to 0.
    m_dBase = 0.0;
    m_dWrittenEnd = 0.0;
}

void CWaveOutput::Start()
{
    // Position counts from here; after a Stop the device is at 0, so the base is 0 as well.
    m_dBase = DeviceMs();
    ::waveOutRestart(m_hDevice);
}

void CWaveOutput::Stop(CChunkReleaseList& dropped)
{
    // Reserved before the reset, so running out of memory throws while the device still holds its
    // blocks.
    dropped.Reserve(m_blocks.size());
    ResetDevice();
    for (const auto& block : m_blocks)
        dropped.Add(block->chunk);
    m_blocks.clear();
    // Chunks handed over from now on wait for the next Start.
    ::waveOutPause(m_hDevice);
}

bool CWaveOutput::Add(IUnknown* chunk, double durationMs, const BYTE* data, int bytes)
{
    const int frame = m_nChannels * 2;
    if (!data || bytes < frame || bytes % frame != 0)
        return false;
    auto block = std::make_unique<Block>();
    block->header.lpData = reinterpret_cast<LPSTR>(const_cast<BYTE*>(data));
    block->header.dwBufferLength = static_cast<DWORD>(bytes);
    block->chunk = chunk;
    block->durationMs = durationMs;
    m_blocks.push_back(nullptr); // may throw: before the device knows the block
    // On a failed prepare or write the empty slot is removed again and the caller keeps its chunk
    // reference.
    if (::waveOutPrepareHeader(m_hDevice, &block->header, sizeof block->header) != MMSYSERR_NOERROR) {
        m_blocks.pop_back();
        return false;
    }
    if (::waveOutWrite(m_hDevice, &block->header, sizeof block->header) != MMSYSERR_NOERROR) {
        ::waveOutUnprepareHeader(m_hDevice, &block->header, sizeof block->header);
        m_blocks.pop_back();
        return false;
    }
    // A device that ran dry has stood still since its last block ended.
    m_dWrittenEnd = std::max(m_dWrittenEnd, DeviceMs()) + durationMs;
    // The slot takes the block only after the device accepted it. With the written end at 500 ms,
    // the device at 520 ms and a 40 ms block, the written end became 560 ms.
    m_blocks.back() = std::move(block);
    return true;
}

size_t CWaveOutput::Collect(CChunkReleaseList& played)
{
    size_t n = 0;
    // Stops at the first block not yet done, so blocks are handed back in write order.
    while (n < m_blocks.size() && (m_blocks[n]->header.dwFlags & WHDR_DONE))
        ++n;
    played.Reserve(n);
    for (size_t i = 0; i < n; ++i) {
        Block& block = *m_blocks.front();
        ::waveOutUnprepareHeader(m_hDevice, &block.header, sizeof block.header);
        played.Add(block.chunk);
        m_blocks.pop_front();
    }
    return n;
}

double CWaveOutput::Position() const
{
    // Clamped at 0 in case the device reports less than the base.
    return std::max(0.0, DeviceMs() - m_dBase);
}

double CWaveOutput::Queued() const
{
    // Sound written but not yet played; an empty queue reports 0 whatever the counters hold.
    return m_blocks.empty() ? 0.0 : std::max(0.0, m_dWrittenEnd - DeviceMs());
}
