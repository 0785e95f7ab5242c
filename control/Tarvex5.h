#pragma once

#include <windows.h>
#include <ocidl.h>

#include <atomic>
#include <optional>
#include <vector>

#include "com/ComPtr.h"
#include "com/ConnectionPoint.h"
#include "com/Event.h"
#include "com/Lock.h"
#include "com/ObjectRoot.h"
#include "com/RefCounted.h"
#include "com/WorkerThread.h"
#include "control/AudioEventor.h"
#include "engine/MediaQueue.h"
#include "views/VideoView.h"
#include "zavtarvex5.h"

class CAudioEvents;
class CPassClock;

// The playback control: one object is one embeddable player.
//
// Threads: the host's thread calls the interface; the event thread and the
// timer thread call the host's sinks; the playback thread runs the passes;
// the audio player calls the audio sink on a thread of its own. The three
// workers are started by FinalConstruct and ended by FinalRelease; each
// holds a life reference (see CComObjectRoot), not a COM reference, so one
// that does not end in time, or that runs the final release itself, is left
// to finish on its own and never meets freed memory.
//
// Locks, in order: m_cs (the main lock) before the audio sink's lock (its
// Detach waits for a player event in progress), which comes before the
// queue's locks (see CMediaQueue), which come before the player's own. The
// player's events therefore never take m_cs. m_csEvents and m_csView are
// leaves. Under m_cs nothing waits on a host's code beyond the worker bound.
class CTarvex5 : public zav::CComObjectRoot,
                 public IConnectionPointContainer,
                 public ITarvex5,
                 public CAudioEventor
{
public:
    CTarvex5();
    ~CTarvex5() override;

    HRESULT FinalConstruct();
    void FinalRelease();
    HRESULT InternalQueryInterface(REFIID riid, void** ppv);

    static HRESULT WINAPI UpdateRegistry(BOOL bRegister);

    // The start routine shared by StartPlay and operation 202; the caller
    // holds m_cs.
    virtual HRESULT StartPlayAt(double startPos, double resumePos, VARIANT_BOOL suspended);

    // The current view with a reference of the caller's, or null. Any thread;
    // m_csView is held only for the copy, so a view replaced meanwhile lives
    // on until its last holder lets it go, and nobody waits for that.
    zav::CRefPtr<CVideoView> CurrentView();
    // Puts a view (or none) in place of the current one; the old one goes
    // when its last holder lets it go. The host's thread, under m_cs.
    void ReplaceView(zav::CRefPtr<CVideoView> view);

    // IConnectionPointContainer
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
    STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

    // ITarvex5
    STDMETHODIMP SendCommandEx(ULONGLONG lCommand, IUnknown* pCmdParams, IUnknown** pOutInfo) override;
    STDMETHODIMP SetViewMode(long newVal) override;
    STDMETHODIMP get_WindowHandle(ULONGLONG* pVal) override;
    STDMETHODIMP put_WindowHandle(ULONGLONG newVal) override;
    STDMETHODIMP get_videoFormat(IUnknown** pVideoFormat) override;
    STDMETHODIMP put_videoFormat(IUnknown* format) override;
    STDMETHODIMP get_audioFormat(IUnknown** pAudioFormat) override;
    STDMETHODIMP put_audioFormat(IUnknown* format) override;
    STDMETHODIMP get_videoTransform(IUnknown** pVal) override;
    STDMETHODIMP get_audioTransform(IUnknown** pVal) override;
    STDMETHODIMP get_dataTransform(IUnknown** pVal) override;
    STDMETHODIMP SendData(IUnknown* pVideo) override;
    STDMETHODIMP ReceiveData(IUnknown** pVideo) override;
    STDMETHODIMP RedrawData() override;
    STDMETHODIMP OnPaint() override;
    STDMETHODIMP OnSize() override;
    STDMETHODIMP OnMove() override;
    STDMETHODIMP OnDisplayChange() override;
    STDMETHODIMP get_AudioPlayer(IUnknown** pAudioPlayer) override;
    STDMETHODIMP get_mediaSrc(IUnknown** pMediaSrc) override;
    STDMETHODIMP put_mediaSrc(IUnknown* source) override;
    STDMETHODIMP get_State(long* pVal) override;
    STDMETHODIMP get_CurrentTime(double* Time) override;
    STDMETHODIMP StartPlay(VARIANT_BOOL Suspended) override;
    STDMETHODIMP PausePlay() override;
    STDMETHODIMP StopPlay() override;
    STDMETHODIMP PrevFrame() override;
    STDMETHODIMP NextFrame() override;
    STDMETHODIMP Seek(double Time) override;

    // CAudioEventor: called on the audio player's own thread.
    void OnAudioEvent1() override;
    void OnAudioEvent2() override;
    void OnAudioEvent4() override;

    // Event delivery: any thread may post; the event thread fires.
    void PostEvent(DISPID dispid);
    DISPID TakeEvent();

    // Thread bodies; each returns when m_bQuit is set.
    static void EventLoop(CTarvex5* self);
    static void TimerLoop(CTarvex5* self);
    static void PlaybackLoop(CTarvex5* self);

private:
    friend struct ControlTestAccess;

    void ConnectAudioEvents();
    void DisconnectAudioEvents();
    void ReleaseResources();

    // Play commands (host's threads).
    void FreshStart(double startMs);
    bool OpenVideo();
    bool HandOverAudioFormat();
    bool SourceCanSeek();
    // Shows the head frame without taking it; with take, also takes it and
    // moves the position to its start.
    void ShowHeadFrame(bool take);
    HRESULT InternalPausePlay(bool rePrime);
    // Asks the pass to end and waits until it has; false when it was still
    // running after boundMs.
    bool WaitForPassEnd(DWORD boundMs = INFINITE);
    HRESULT StopPlayback(DWORD passBoundMs);

    // The playback thread.
    bool StopAsked() const;
    void RunPass();
    void PlayPass();
    bool PaceFrames(CPassClock& clock, double& lastDurationMs);
    void PlayAudioOnly();
    IVideoSample* PeekFrameWithRetry();
    std::optional<double> ReadAudioClock();
    void PreciseWait(double ms);
    void EndPass();

    // --- Read-only between FinalConstruct and FinalRelease; released by
    // FinalRelease, or by the destructor once a late worker has gone.
    zav::CConnectionPoint m_cpEvents;    // guarded by the object lock
    zav::CComPtr<IQuenda5> m_spAudioPlayer;
    CAudioEvents* m_pAudioEvents = nullptr; // one reference owned
    DWORD m_dwAudioCookie = 0;
    CMediaQueue m_queue;                 // locks of its own
    zav::CHandle m_hStopEvent;           // manual-reset, set at shutdown
    zav::CHandle m_hEventSignal;         // auto-reset: an event was posted
    zav::CHandle m_hPlayEvent;           // auto-reset: a pass is asked for
    zav::CWorkerThread m_eventThread;
    zav::CWorkerThread m_playbackThread;
    zav::CWorkerThread m_timerThread;
    int m_nTimerPeriod = 100;
    // A worker did not end in time at release (or ran the release itself):
    // what it may still touch is left to the destructor, which runs after
    // the last worker has gone.
    bool m_bWorkersDetached = false;

    // --- Under the main lock.
    zav::CCriticalSection m_cs;
    int m_nViewMode = -1;
    COLORREF m_clrBackground = 0;
    int m_nMaxVideoBufferSize = 7;
    int m_nCritVideoBufferSize = 4;
    zav::CComPtr<ISampleSource> m_spMediaSrc;
    zav::CComPtr<IVideoFormat> m_spVideoFormat;
    zav::CComPtr<IAudioFormat> m_spAudioFormat;

    // --- Under m_csView: the current view, one reference. Written on the
    // host's thread under m_cs as well.
    zav::CCriticalSection m_csView;
    zav::CRefPtr<CVideoView> m_pView;

    // --- Under m_csEvents: pending event DISPIDs, oldest first.
    zav::CCriticalSection m_csEvents;
    std::vector<DISPID> m_aEvents;

    // --- Shared without a lock.
    std::atomic<bool> m_bBreak{true};    // stop request to the current pass
    std::atomic<bool> m_bQuit{false};    // set once, by FinalRelease
    std::atomic<double> m_dCurrentTime{0.0}; // written by stop and the pass
    std::atomic<bool> m_bVideoOn{true};
    std::atomic<bool> m_bAudioOn{true};

    // --- The playback thread's own during a pass; the host's thread writes
    // the first three before it wakes a pass. m_dFrameRate is under m_cs.
    double m_dBaseTime = 0.0;
    double m_dLastAudioPos = -1.0;
    int m_nPassPrimeFrames = 7;          // the high mark of the pass's queue run
    zav::CHandle m_hWaitTimer;
    double m_dFrameRate = 30.0;
};
