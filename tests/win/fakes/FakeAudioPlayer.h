#pragma once

#include "tests/win/fakes/FakeLock.h"
#include "tests/win/fakes/FakeUnknown.h"
#include "zavtarvex5.h"

#include <ocidl.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// An audio player without sound: it records what it is asked, keeps a
// reference to every chunk handed over until Stop, and reports as queued
// time 50 ms per chunk handed over since Start, less what the test says was
// played (or a fixed value the test sets). With events it also has a
// connection point for the player's event interface, which keeps one sink.
class FakeAudioPlayer : public FakeUnknown<IQuenda5>
{
public:
    static FakeAudioPlayer* Create(bool withEvents = false);

    // The setting-up calls in order: the options ("A<value>", "B<value>",
    // "C<value>"), "SetAudioFormat", "Advise" and "Unadvise<cookie>".
    std::vector<std::string> Calls() const;
    // The sink advised on the event point, or null; not referenced.
    IDispatch* Sink() const;
    // Fires an event the way a player does, on the caller's thread: Invoke
    // with a DISPID only. E_FAIL without a sink.
    HRESULT Fire(DISPID id);

    void Consume(double dMs);
    // Everything handed over so far has been played: the position stands at
    // its end and the completed count equals the submitted one.
    void PlayOut();
    void SetQueuedTime(std::optional<double> dMs);
    // Fires the played-out event at sink from a thread of its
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

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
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
    class EventPoint;

    explicit FakeAudioPlayer(bool withEvents);
    ~FakeAudioPlayer() override;
    void Record(std::string call);
    void ReleaseHeld();
    static unsigned __stdcall FiringProc(void* self);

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
    std::vector<std::string> m_calls;
    IDispatch* m_pSink = nullptr;               // the advised sink, one reference
    const std::unique_ptr<EventPoint> m_events; // null without events
    IDispatch* m_pFiringSink = nullptr; // one reference, while firing
    HANDLE m_hFiring = nullptr;
    std::atomic<bool> m_bFiring{false};
};
