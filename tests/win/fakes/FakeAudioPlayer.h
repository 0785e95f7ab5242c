#pragma once

#include "FakeLock.h"
#include "FakeUnknown.h"
#include "zavtarvex5.h"

#include <atomic>
#include <optional>
#include <vector>

// An audio player without sound: it records what it is asked, keeps a
// reference to every chunk handed over until Stop, and reports as queued
// time 50 ms per chunk handed over since Start, less what the test says was
// played (or a fixed value the test sets).
class FakeAudioPlayer : public FakeUnknown<IQuenda5>
{
public:
    static FakeAudioPlayer* Create();

    void Consume(double dMs);
    // Everything handed over so far has been played: the position stands at
    // its end and the completed count equals the submitted one.
    void PlayOut();
    void SetQueuedTime(std::optional<double> dMs);
    // Fires the played-out event (DISPID 4) at sink from a thread of its
    // own, again and again while started, holding the lock that AddSample
    // and Start take, as a real player may. Until StopFiring.
    void FirePlayedOutUnderLock(IDispatch* sink);
    void StopFiring();

    bool Playing() const;
    int Starts() const;
    int Stops() const;
    // Indices (FakeAudioChunk::Index, -1 for a foreign object) of every
    // chunk handed over, in order, across starts.
    std::vector<int> Added() const;
    int AddedWhileStopped() const;
    int HeldChunks() const;
    // The bits per sample of each audio format given, at the moment given.
    std::vector<int> FormatBits() const;

    HRESULT STDMETHODCALLTYPE SetOptionA(LONG value) override;
    HRESULT STDMETHODCALLTYPE SetAudioFormat(IUnknown* pFormat) override;
    HRESULT STDMETHODCALLTYPE IsPlaying(VARIANT_BOOL* pPlaying) override;
    HRESULT STDMETHODCALLTYPE Start() override;
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE AddSample(IUnknown* pChunk) override;
    HRESULT STDMETHODCALLTYPE SetOptionB(LONG value) override;
    HRESULT STDMETHODCALLTYPE GetSubmittedCount(LONGLONG* pCount) override;
    HRESULT STDMETHODCALLTYPE GetPosition(double* pMs) override;
    HRESULT STDMETHODCALLTYPE GetQueuedTime(double* pMs) override;
    HRESULT STDMETHODCALLTYPE GetCompletedCount(LONGLONG* pCount) override;
    HRESULT STDMETHODCALLTYPE SetOptionC(LONG value) override;

private:
    FakeAudioPlayer();
    ~FakeAudioPlayer() override;
    void ReleaseHeld();
    static DWORD WINAPI FiringProc(void* self);

    mutable FakeLock m_lock;
    bool m_bPlaying = false;
    int m_nStarts = 0;
    int m_nStops = 0;
    int m_nAddedWhileStopped = 0;
    double m_dConsumed = 0.0;
    std::optional<double> m_dQueuedOverride;
    std::vector<IUnknown*> m_held; // one reference each, until Stop
    std::vector<int> m_added;
    std::vector<int> m_formatBits;
    IDispatch* m_pFiringSink = nullptr; // one reference, while firing
    HANDLE m_hFiring = nullptr;
    std::atomic<bool> m_bFiring{false};
};
