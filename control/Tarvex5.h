#pragma once

#include <windows.h>
#include <ocidl.h>

#include <atomic>
#include <vector>

#include "com/ComPtr.h"
#include "com/ConnectionPoint.h"
#include "com/Lock.h"
#include "com/ObjectRoot.h"
#include "control/AudioEventor.h"
#include "engine/MediaQueue.h"
#include "views/VideoView.h"
#include "zavtarvex5.h"

class CAudioEvents;

// The playback control: one object is one embeddable player.
//
// Threads: the host's thread calls the interface; the event thread and the
// timer thread call the host's sinks; the playback thread runs the passes.
// The three are started by FinalConstruct and ended by FinalRelease; they
// take no reference on the object but a life reference (see
// CComObjectRoot), so one that does not end in time is left to finish on
// its own and never meets freed memory.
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

    // The start routine shared by StartPlay and operation 202.
    virtual HRESULT StartPlayAt(double startPos, double resumePos, VARIANT_BOOL suspended);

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

    // Event delivery (any thread may post).
    void PostEvent(int code);
    int TakeEvent();
    void FireEvent(DISPID dispid);

    // Thread bodies; each returns when m_bQuit is set.
    static void EventLoop(CTarvex5* self);
    static void TimerLoop(CTarvex5* self);
    static void PlaybackLoop(CTarvex5* self);

private:
    friend struct ControlTestAccess;

    HANDLE StartThread(void (*loop)(CTarvex5*));
    void ConnectAudioEvents();
    void DisconnectAudioEvents();
    void ReleaseResources();

    zav::CConnectionPoint m_cpEvents;

    // Configuration, guarded by m_cs.
    int m_nViewMode = -1;
    // The current view; a playback pass holds its own reference, so a view
    // replaced under it lives until the pass lets go.
    zav::CRefPtr<CVideoView> m_pView;
    COLORREF m_clrBackground = 0;
    int m_nMaxVideoBufferSize = 7;
    int m_nCritVideoBufferSize = 4;
    zav::CCriticalSection m_cs;          // main lock

    // Companion references, set on the host's thread.
    zav::CComPtr<ISampleSource> m_spMediaSrc;
    DWORD m_dwAudioCookie = 0;
    CAudioEvents* m_pAudioEvents = nullptr; // one reference owned
    zav::CComPtr<IQuenda5> m_spAudioPlayer;
    zav::CComPtr<IVideoFormat> m_spVideoFormat;
    zav::CComPtr<IAudioFormat> m_spAudioFormat;

    // Playback clock, written by the playback thread during a pass.
    HANDLE m_hWaitTimer = nullptr;
    double m_dCurrentTime = 0.0;
    double m_dBaseTime = 0.0;
    double m_dLastAudioPos = -1.0;
    double m_dFrameRate = 30.0;
    std::atomic<unsigned char> m_bBreak{1}; // stop request to the current pass
    std::atomic<unsigned char> m_bQuit{0};  // set once, by FinalRelease

    // Threads and their wake objects.
    HANDLE m_hPlaybackThread = nullptr;
    HANDLE m_hPlayEvent = nullptr;   // auto-reset
    HANDLE m_hTimerThread = nullptr;
    int m_nTimerPeriod = 100;
    HANDLE m_hEventThread = nullptr;
    HANDLE m_hEventSignal = nullptr; // auto-reset
    HANDLE m_hStopEvent = nullptr;   // manual-reset, set at shutdown

    // Event queue: pending event codes, oldest first.
    zav::CCriticalSection m_csEvents;
    std::vector<int> m_aEvents;      // guarded by m_csEvents

    CMediaQueue m_queue;
    std::atomic<LONG> m_bVideoOn{1};
    std::atomic<LONG> m_bAudioOn{1};

    // A worker did not end in time at release: what it may still touch is
    // left to the destructor, which runs after the last worker has gone.
    bool m_bWorkersDetached = false;
};
