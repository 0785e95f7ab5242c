#pragma once

#include <windows.h>

#include <atomic>
#include <optional>

#include "com/ComPtr.h"
#include "com/Event.h"
#include "com/Lock.h"
#include "com/RefCounted.h"
#include "com/WorkerThread.h"
#include "engine/SampleFifo.h"
#include "zavtarvex5.h"

class CQueueRun;
class CSourceGate;

// The control's play state. The queue holds it, since its readers and
// waits depend on it.
enum class PlayState : int { Stopped = 0, Playing = 1, Paused = 2 };

// The read-ahead queue between the media source and its consumers. During a
// queue run (Start to Stop) a video reader thread and an audio reader thread
// pull frames and 50 ms chunks from the source into two FIFOs; the audio
// reader also tops up the audio player. The queue also holds the play state.
//
// Locks, in order: m_csRun (Start, Stop, SetSource; never taken by the
// readers, the waits or the seeks) before the source gate (CSourceGate),
// which comes before m_csAudio and before m_csVideo; m_csAudio and
// m_csVideo are never held together; m_csState, m_csFlags and m_csGate are
// leaves. m_csRun is held for the readers' joins (each within the stop
// bound) but never across a call into the source: Start seeks the source
// without it, so a Stop never waits behind a start stuck in the source.
// The gate is held across every call into the source; the waits for it that
// a stop must be able to end (a reader's, at the run's stop request, and the
// playback thread's skip, at its break) give up their place instead.
//
// Starts are ordered by tickets. TakeTicket hands out a new one and makes
// every earlier one stale; so does Stop. A Start whose ticket is stale, or
// goes stale while it seeks the source, starts nothing: the caller that
// orders its starts and stops elsewhere (under a lock of its own) thus
// keeps that order here without holding its lock across the source's calls.
class CMediaQueue
{
public:
    // How long Stop waits for each reader thread before it abandons it.
    static constexpr DWORD kReaderStopTimeout = 20000;

    // Throws zav::CHResultError when a lock or an event cannot be made.
    explicit CMediaQueue(DWORD dwReaderStopTimeout = kReaderStopTimeout);
    ~CMediaQueue();
    CMediaQueue(const CMediaQueue&) = delete;
    CMediaQueue& operator=(const CMediaQueue&) = delete;

    // Any interface of the source or player object, or null. SetSource stops
    // a running queue first; SetAudioPlayer is meant for a queue not running.
    void SetSource(IUnknown* pSource);
    void SetAudioPlayer(IUnknown* pPlayer);

    // Marks: the video reader reads while fewer than nHighMark frames are
    // queued, and in a burst while fewer than nLowMark. Start on a running
    // queue stops it first; in a run without a source both streams count as
    // ended at their first read.
    // Stop waits for each reader up to the stop bound. A reader still running
    // then (stuck in a source call) is left to end alone: it reaches the
    // queue no more, and the queue lets go of that source, so as never to
    // call it twice at once, until the next SetSource.
    // A reader or the run's context that cannot be made fails the start with
    // its error and leaves the queue stopped. S_FALSE when the ticket was
    // stale or went stale (nothing started); without one, the start takes
    // its own and so wins over every start asked for before it.
    HRESULT Start(double dStartMs, int bVideo, int bAudio, int nHighMark, int nLowMark,
                  std::optional<unsigned> ticket = std::nullopt);
    void Stop();
    unsigned TakeTicket() { return ++m_nTicket; }
    // For a test's short bound; takes effect at the next join.
    void SetReaderStopTimeout(DWORD dwMs) { m_dwReaderStopTimeout.store(dwMs); }

    PlayState GetState();
    void SetState(PlayState state);

    // Any thread, under no lock of the queue's.
    int GetAudioCount();
    int GetVideoCount();
    bool IsAudioEnded() const { return !m_bAudioMore.load(); }

    // The head frame with a new reference for the caller, or null; it stays
    // queued until PopVideoFrame.
    zav::CComPtr<IVideoSample> PeekVideoFrame();
    void PopVideoFrame();
    // The oldest chunk with a new reference for the caller, or null.
    zav::CComPtr<IUnknown> PopAudioSample(bool bRemove);

    // Wait until n entries are queued (the video wait asks for no more than
    // the high mark). False when the stream ended short, the queue run ended
    // or a stop was requested, or *pAbort became true: the playback thread
    // passes its stop flag so that a source stuck in a read cannot hold it.
    bool WaitVideo(int n, const std::atomic<bool>* pAbort = nullptr);
    bool WaitAudio(int n, const std::atomic<bool>* pAbort = nullptr);

    // Moves the video on by dMs from the start of the head frame. The wait
    // for the source ends when *pGiveUp becomes true (the playback thread's
    // stop flag, so that a reader stuck in a read cannot hold it): false
    // then, and nothing was skipped, in the queue or in the source. The
    // source's own skip is called without m_csVideo, so that a stall in it
    // holds the caller but not a Stop's clearing of the FIFO.
    bool SkipVideo(double dMs, const std::atomic<bool>* pGiveUp = nullptr);
    // Empty both FIFOs and move the source, during a run only. Once a stop
    // has been asked for the run no seek reaches the source, not even one
    // that was waiting for it then; Stop does not wait for a seek already
    // in the source.
    void Seek(double dMs);
    void SeekVideo(double dMs);

    void ClearAudioQueue();
    void ClearVideoQueue();

    // Hands queued chunks to a playing player: up to 300 ms not yet played,
    // or every chunk when bDrain.
    void FeedAudio(bool bDrain);

    // The audio lock, held by the playback thread around starting the player
    // and its first chunk of a pass.
    class CAudioHold
    {
    public:
        explicit CAudioHold(CMediaQueue& queue) : m_lock(queue.m_csAudio) {}

    private:
        zav::CAutoLock m_lock;
    };
    // Hands one chunk to a playing player; the hold proves m_csAudio is held.
    void FeedAudioOnce(const CAudioHold& hold);

private:
    enum class ReadOutcome { Queued, Refused, Stopped, Ended, Failed, Abandoned };

    static void AudioThreadProc(CQueueRun* pRun);
    static void VideoThreadProc(CQueueRun* pRun);
    static void AudioReadLoop(CQueueRun& run);
    static void VideoReadLoop(CQueueRun& run);
    static ReadOutcome ReadAudioChunk(CQueueRun& run, ISampleSource* pSource, bool bStopCheck,
                                      int& n);
    static ReadOutcome ReadVideoFrame(CQueueRun& run, ISampleSource* pSource, bool bStopCheck,
                                      int& n);

    // The player, if one is set and playing.
    IQuenda5* PlayingPlayer(const CAudioHold& hold);
    ReadOutcome PushAudioChunk(IUnknown* pChunk, int& n);
    ReadOutcome PushVideoFrame(IVideoSample* pFrame, int& n);

    bool TicketIsCurrent(unsigned ticket) const { return m_nTicket.load() == ticket; }
    void StopRun(const zav::CAutoLock& runHold);
    HRESULT StartRun(const zav::CAutoLock& runHold, zav::CRefPtr<CSourceGate> gate, int bVideo, int bAudio,
                     int nHighMark, int nLowMark);
    bool JoinReader(zav::CWorkerThread& thread, zav::CEvent& wake);
    // The current gate, or null when there is none (made on request).
    zav::CRefPtr<CSourceGate> AcquireGate(bool bCreate = false);
    void Reposition(double dMs, bool bVideoAlways, bool bAudio);
    bool WaitQueued(int n, zav::CEvent& wake, zav::CEvent& queued,
                    const std::atomic<bool>& bMore, int (CMediaQueue::*count)(),
                    const std::atomic<bool>* pAbort);

    // Guards the FIFO; held for the whole of FeedAudio.
    zav::CCriticalSection m_csAudio;
    zav::CCriticalSection m_csVideo;
    zav::CCriticalSection m_csState;
    // Serialises Start, Stop and SetSource.
    zav::CCriticalSection m_csRun;
    // Guards the m_pGate pointer only.
    zav::CCriticalSection m_csGate;

    CSampleFifo<IUnknown> m_aAudioQueue;     // m_csAudio
    CSampleFifo<IVideoSample> m_aVideoQueue; // m_csVideo
    // Signalled by every push; the waits poll on them.
    zav::CEvent m_hVideoQueued;
    zav::CEvent m_hAudioQueued;
    // Wake the reader threads. They live as long as the queue, so a consumer
    // may signal them at any time, also while Stop runs.
    zav::CEvent m_hWakeVideo;
    zav::CEvent m_hWakeAudio;

    PlayState m_state = PlayState::Stopped; // m_csState

    // The run's flags: read without a lock, written under m_csFlags so that
    // a seek racing with Stop or Start cannot undo what they set.
    zav::CCriticalSection m_csFlags;
    unsigned m_nRunSerial = 0; // m_csFlags; changes at every Start and Stop
    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bVideoMore{true};
    std::atomic<bool> m_bAudioMore{true};
    std::atomic<bool> m_bStopRequested{false};
    // Set by Start; a stream whose reader could not start counts as off.
    std::atomic<bool> m_bVideoEnabled{true};
    std::atomic<bool> m_bAudioEnabled{true};
    std::atomic<int> m_nVideoHighMark{0};

    // Written under the gate's lock and m_csAudio; read under either.
    zav::CComPtr<IQuenda5> m_spAudioPlayer;
    // The source and its lock; replaced by a fresh gate when a reader is
    // abandoned inside a source call. Pointer under m_csGate.
    zav::CRefPtr<CSourceGate> m_pGate;

    // The latest ticket; bumped by TakeTicket and Stop, without a lock.
    std::atomic<unsigned> m_nTicket{0};

    // The current queue run (m_csRun).
    zav::CRefPtr<CQueueRun> m_pRun;
    zav::CWorkerThread m_videoThread;
    zav::CWorkerThread m_audioThread;
    std::atomic<DWORD> m_dwReaderStopTimeout;
};
