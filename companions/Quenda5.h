#pragma once

#include <windows.h>
#include <ocidl.h>

#include <atomic>
#include <memory>
#include <vector>

#include "com/ComPtr.h"
#include "com/Event.h"
#include "com/Lock.h"
#include "com/ObjectRoot.h"
#include "com/WorkerThread.h"
#include "companions/ClockOutput.h"
#include "companions/EventPoint.h"
#include "companions/WaveOutput.h"
#include "zavtarvex5.h"

// The audio player. Chunks are the media source's (IAudioChunk); other
// objects are accepted and ignored. Once SetAudioFormat names a format that
// a wave-out device opens for (device: option A, -1 for any), the chunks
// play there; otherwise the position runs on the steady clock from each
// Start as if they were playing one after the other. A chunk counts as
// played once the position has passed its end.
//
// Events, delivered on the player's own thread, never under its state lock:
// OnStarted after a Start, OnStopped after a Stop that ended playback,
// OnPlayedOut each time everything handed over has played out. A Stop or
// Start drops an OnPlayedOut not yet delivered.
//
// Out of memory, a method fails with E_OUTOFMEMORY and leaves every chunk
// where it was.
class CQuenda5 : public zav::CComObjectRoot, public IQuenda5, public IConnectionPointContainer
{
public:
    CQuenda5();

    HRESULT FinalConstruct();
    void FinalRelease();
    HRESULT InternalQueryInterface(REFIID riid, void** ppv);

    // IQuenda5
    STDMETHODIMP SetOptionA(LONG value) override;
    STDMETHODIMP SetAudioFormat(IUnknown* pFormat) override;
    STDMETHODIMP IsPlaying(VARIANT_BOOL* pPlaying) override;
    STDMETHODIMP Start() override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP AddSample(IUnknown* pChunk) override;
    STDMETHODIMP SetOptionB(LONG value) override;
    STDMETHODIMP GetSubmittedCount(LONGLONG* pCount) override;
    STDMETHODIMP GetPosition(double* pMs) override;
    STDMETHODIMP GetQueuedTime(double* pMs) override;
    STDMETHODIMP GetCompletedCount(LONGLONG* pCount) override;
    STDMETHODIMP SetOptionC(LONG value) override;

    // IConnectionPointContainer
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
    STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

    // The options as last set (A, B, C).
    LONG Option(int index) const { return m_options[index].load(); }
    // True while a wave-out device takes the chunks.
    bool HasDevice();

private:
    using Guard = zav::CLockGuard<zav::CCriticalSection>;

    CSoundOutput& OutputLocked(const Guard&);
    void AdvanceLocked(const Guard& g, CChunkReleaseList& played);
    // *out = read(guard) under the lock; with advance, after the played
    // chunks are counted, which are released after the lock.
    template <class T, class Read>
    HRESULT ReadLocked(T* out, bool advance, Read read);
    void DropChunksLocked(const Guard& g, CChunkReleaseList& dropped);
    // Room for one more event, made before the state changes.
    void ReservePostLocked(const Guard&);
    void PostLocked(const Guard&, DISPID id);
    void CancelPlayedOutLocked(const Guard&);

    static void EventLoop(CQuenda5* self);

    zav::CCriticalSection m_cs;       // the state below
    CEventPoint m_point;

    bool m_bPlaying = false;
    CClockOutput m_clockOutput;
    std::unique_ptr<CWaveOutput> m_spWave; // when set, it takes the chunks
    int m_nTriedRate = 0;           // the format the device was last opened for
    int m_nTriedChannels = 0;
    LONGLONG m_nSubmitted = 0;
    LONGLONG m_nCompleted = 0;
    std::vector<DISPID> m_pending;  // events not yet delivered
    zav::CComPtr<IAudioFormat> m_spFormat;
    std::atomic<LONG> m_options[3] = {0, 0, 0};

    // The event thread: started by FinalConstruct, ended by FinalRelease. It
    // holds a life reference, not a COM reference, and keeps the DLL loaded.
    zav::CEvent m_hWake;       // auto-reset
    zav::CEvent m_hDeviceDone; // auto-reset, set by the device
    zav::CWorkerThread m_thread;
    std::atomic<bool> m_bQuit{false};
};
