#pragma once

#include <windows.h>
#include <ocidl.h>

#include <atomic>
#include <optional>

#include "com/ComPtr.h"
#include "com/ConnectionPoint.h"
#include "com/Event.h"
#include "com/Lock.h"
#include "com/ObjectRoot.h"
#include "com/RefCounted.h"
#include "com/WorkerThread.h"
#include "control/AudioEventor.h"
#include "control/AudioEvents.h"
#include "control/EventDispatcher.h"
#include "control/PassHandoff.h"
#include "engine/MediaQueue.h"
#include "engine/PassClock.h"
#include "views/VideoView.h"
#include "zavtarvex5.h"

// The playback control: one object is one embeddable player. The class is
// the COM facade (properties, named commands, play commands, view
// forwarding); its threads' work lives beside it, one home each:
// - CEventDispatcher: the pending events, the event thread and the timer
//   thread (EventThreadProc, TimerThreadProc);
// - the playback pass (PlaybackPass.cpp): the playback thread
//   (PlaybackThreadProc), one pass per wake;
// - CPassHandoff: the rules by which host threads and the pass hand the play
//   state to each other.
//
// Threads: the host's thread calls the interface; the audio player calls
// the audio sink on a thread of its own. The three workers are started by
// FinalConstruct and ended by FinalRelease; each holds a life reference
// (see CComObjectRoot), not a COM reference, so one that does not end in
// time, or that runs the final release itself, is left to finish on its own
// and never meets freed memory.
//
// Locks, in order: m_cs (the main lock) before the audio sink's lock (its
// Detach waits for a player event in progress), before m_csPicture or
// m_csViewSetup (never both), before the hand-off lock, before the view's
// and the queue's locks, which come before the player's own. The player's
// events take no lock of the control's and none the queue holds around a
// player call. The event queue's lock and m_csView are leaves. Under m_cs
// nothing waits on a host's code beyond the worker bound.
// - m_cs: held for the whole call by every interface method but PausePlay,
//   StopPlay, get_State, get_CurrentTime and the four window notifications,
//   so it is held across waits for the source, the view and the player. The
//   six others never take it: the window's thread calls them, and it must
//   not wait behind a play command (nor a source that calls back from
//   inside one). The state comes from the queue's state lock, the position
//   from its atomic.
// - m_csViewSetup: the view calls of a change of window, format or view
//   (put_WindowHandle, put_videoFormat, SetViewMode, a fresh start's Open),
//   and the window notifications' drawing, which so comes wholly before or
//   after such a change. Held across the view's Open, which calls the format
//   object (the source's or the host's) and may show the host's window, and
//   across SetViewMode's creation of the new view's components; never across
//   a call to the player or the hand-off, nor a notification's validation
//   of the window, whose WM_ERASEBKGND runs the host's window procedure.
// - the hand-off lock (CPassHandoff): the moves of the state, the run and the
//   position and the posting of their events; no call out is made under it.
// - m_csPicture: a host's present of a paused run's frame and a stop's drop
//   of the picture, so that the drop comes after every present of the run
//   it ended; held across that one call into the view.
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
    // when its last holder lets it go. The host's thread, under m_cs and
    // m_csViewSetup.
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

    // Any thread: queues an event for the event thread.
    void PostEvent(DISPID dispid) { m_events.PostEvent(dispid); }

    // The three thread procedures; each returns when m_bQuit is set.
    static void EventThreadProc(CTarvex5* self) { self->m_events.EventLoop(); }
    static void TimerThreadProc(CTarvex5* self) { self->m_events.TimerLoop(); }
    static void PlaybackThreadProc(CTarvex5* self);

private:
    friend struct ControlTestAccess;
    using CHold = CPassHandoff::CHold;

    // The window notifications, without the main lock (see above); paint:
    // the notification always paints (OnPaint).
    HRESULT ForwardToValidView(void (CVideoView::*notify)(), bool paint);
    void ConnectAudioEvents();
    void DisconnectAudioEvents();
    void ReleaseResources();

    // Play commands (host's threads).
    // A start from fromMs, decided under the hand-off lock (held on entry
    // and on return) and carried out without it: a fresh one decides its
    // streams, then the queue starts with the start's ticket, and the state
    // moves only while the run is still current.
    HRESULT CarryOutStart(CHold& hold, double fromMs, bool fresh, bool suspended);
    void FreshStart();
    bool OpenVideo();
    bool HandOverAudioFormat();
    bool SourceCanSeek();
    // The frame steps act only while paused with video on: then true, with
    // the run a step belongs to.
    bool SteppingRun(unsigned* run);
    // Shows the head frame without taking it; with take, also takes it and
    // moves the position to its start. Nothing is shown or moved once `run`
    // has been stopped. Called without the hand-off lock.
    void ShowHeadFrame(bool take, unsigned run);
    // Ends a running pass and leaves the run paused at the position of the
    // request, the queue restarted there with rePrime (the hand-off lock let
    // go for it). Changes nothing when no pass runs, or when a stop wins
    // meanwhile (the run then differs).
    HRESULT InternalPausePlay(bool rePrime, CHold& hold);
    HRESULT StopPlayback(DWORD passBoundMs);
    void DropPicture();

    // The playback pass (the playback thread).
    bool StopAsked() const;
    void RunPass();
    void PlayPass();
    bool PaceFrames(CPassClock& clock, double& lastDurationMs);
    zav::CComPtr<IVideoSample> HeadFrame();
    void PlayAudioOnly();
    zav::CComPtr<IVideoSample> PeekFrameWithRetry();
    std::optional<double> UpdateClockFromAudio();
    void PreciseWait(double ms);
    void EndPass();

    // --- Read-only between FinalConstruct and FinalRelease; released by
    // FinalRelease, or by the destructor once a late worker has gone.
    zav::CConnectionPoint m_cpEvents;    // guarded by the object lock
    zav::CComPtr<IQuenda5> m_spAudioPlayer;
    zav::CComPtr<CAudioEvents> m_spAudioEvents;
    DWORD m_dwAudioCookie = 0;
    std::atomic<bool> m_bQuit{false}; // set once, by FinalRelease; read by every worker
    CMediaQueue m_queue;              // locks of its own; keeps the play state
    CPassHandoff m_handoff{m_queue};  // the playback thread's wake, m_bBreak
    CEventDispatcher m_events{m_cpEvents, m_bQuit, 100};
    zav::CWorkerThread m_eventThread;
    zav::CWorkerThread m_playbackThread;
    zav::CWorkerThread m_timerThread;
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
    double m_dFrameRate = 30.0;

    // --- Under m_csView: the current view, one reference. Written on the
    // host's thread under m_cs and m_csViewSetup as well.
    zav::CCriticalSection m_csView;
    zav::CRefPtr<CVideoView> m_pView;

    // Orders the window notifications and the changes of window, format and
    // view (see above).
    zav::CCriticalSection m_csViewSetup;

    // Orders presents and the stop's drop of the picture (see above).
    zav::CCriticalSection m_csPicture;

    // --- Shared without a lock.
    // The position: written by the host only under the hand-off lock, by the
    // pass while it runs, and at its end (under that lock too) only when the
    // media ran out: a pass ended by a request leaves it to the asker, so a
    // reader never sees a value that the asker is about to put right.
    std::atomic<double> m_dCurrentTime{0.0};
    // The run's streams: set by a fresh start while it is under way (the
    // state still 0, so no one else acts on them), cleared by a stop under
    // the hand-off lock.
    std::atomic<bool> m_bVideoOn{true};
    std::atomic<bool> m_bAudioOn{true};

    // --- The playback thread's own during a pass; the host's thread writes
    // the first three under the hand-off lock, while no pass runs, before it
    // wakes one.
    double m_dBaseTime = 0.0;
    double m_dLastAudioPos = -1.0;
    int m_nPassPrimeFrames = 7;          // the high mark of the pass's queue run
    zav::CHandle m_hWaitTimer;
};
