#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "Fakes.h"
#include "com/ComPtr.h"
#include "companions/VideoFormat.h"

// A block that ends flush against a page that may not be touched: reading
// one byte past its end crashes the test.
class GuardedBlock
{
public:
    explicit GuardedBlock(size_t bytes);
    ~GuardedBlock() { VirtualFree(m_base, 0, MEM_RELEASE); }
    GuardedBlock(const GuardedBlock&) = delete;
    GuardedBlock& operator=(const GuardedBlock&) = delete;

    uint8_t* Data() const { return m_data; }

private:
    uint8_t* m_base = nullptr;
    uint8_t* m_data = nullptr;
};

// A frame from elsewhere whose every plane is packed (pitch = row bytes)
// and ends at a guard page. Chroma planes are (width / 2) by (height / 2);
// U's rows may be longer by uPitchExtra bytes than V's.
class GuardedFrame final : public CountedFake<IVideoSample>
{
public:
    GuardedFrame(int format, int width, int height, int uPitchExtra = 0);
    ~GuardedFrame() override;

    STDMETHODIMP SendCommand(int, IUnknown*, IUnknown** out) override { return GetVideoFormat(out); }
    STDMETHODIMP GetVideoFormat(IUnknown** out) override;
    STDMETHODIMP GetStartTime(double* p) override { return *p = 0.0, S_OK; }
    STDMETHODIMP SetStartTime(double) override { return S_OK; }
    STDMETHODIMP GetDuration(double* p) override { return *p = 40.0, S_OK; }
    STDMETHODIMP SetDuration(double) override { return S_OK; }
    STDMETHODIMP GetPlane(int index, BYTE** out) override;
    STDMETHODIMP GetPitch(int index, int* out) override;

private:
    bool Answers(REFIID riid) const override { return IsEqualIID(riid, IID_IVideoSample); }

    VideoFormatInfo m_info;
    std::vector<GuardedBlock*> m_planes;
    std::vector<int> m_pitches;
};
