/*
 * Follows the playback thread through callbacks and totals the time it spends in the view. The
 * constructor makes this watch the one that s_current names and hooks OnPrepare into the
 * presentations. Calls hands out trampolines that reach whatever s_current names. The first thread
 * other than the host to call in becomes the playback thread. Its first OnShown opens a handle to
 * it and starts the measured span; after that, prepare-to-unlock and presenting-to-shown spans are
 * added. A non-null m_hThread marks that the first picture has been shown.
 */
#include "bench/win/pacing/PlaybackThreadWatch.h"

// Only one watch can be reached at a time; the destructor sets this back to null.
std::atomic<CPlaybackThreadWatch*> CPlaybackThreadWatch::s_current{nullptr};

CPlaybackThreadWatch::CPlaybackThreadWatch(CPresentations& presentations)
    : m_presentations(presentations), m_hostThread(::GetCurrentThreadId())
{
    s_current = this;
    presentations.OnPrepare(&OnPrepare, this);
}

CPlaybackThreadWatch::~CPlaybackThreadWatch()
{
    // The prepare hook is removed before s_current is cleared.
    m_presentations.OnPrepare(nullptr, nullptr);
    s_current = nullptr;
    if (HANDLE thread = m_hThread.load())
        ::CloseHandle(thread);
}

SurfaceCalls CPlaybackThreadWatch::Calls()
{
    SurfaceCalls calls;
    // These lambdas capture nothing, so they convert to plain function pointers. They ignore their
    // context and read s_current instead; when no watch exists, the handlers get null and return.
    calls.onPresenting = [](void*) { OnPresenting(s_current.load()); };
    calls.onShown = [](void*) { OnShown(s_current.load()); };
    calls.onUnlocked = [](void*) { OnUnlocked(s_current.load()); };
    return calls;
}

double CPlaybackThreadWatch::NowMs()
{
    static const double frequency = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * 1000.0 / frequency;
}

double CPlaybackThreadWatch::CpuMs(HANDLE thread)
{
    FILETIME created, exited, kernel, user;
    if (!::GetThreadTimes(thread, &created, &exited, &kernel, &user))
        return 0.0;
    const auto ms = [](const FILETIME& t) {
        // FILETIME counts 100 ns units, so dividing by 10,000 gives milliseconds: for example,
        // 250,000 units is 25 ms. A failed read returns 0.
        return static_cast<double>((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000.0;
    };
    return ms(kernel) + ms(user);
}

bool CPlaybackThreadWatch::OnPlaybackThread()
{
    const DWORD self = ::GetCurrentThreadId();
    // The host thread's calls, such as its paint blits, never count.
    if (self == m_hostThread)
        return false;
    DWORD expected = 0;
    // The first non-host caller claims the playback role. On failure, expected holds the owner, so
    // the owner's later calls still pass. Every call from any third thread, in any callback, adds
    // one to the foreign count.
    if (m_playbackThread.compare_exchange_strong(expected, self) || expected == self)
        return true;
    ++m_nForeignBlits;
    return false;
}

void CPlaybackThreadWatch::OnPrepare(void* context)
{
    auto* self = static_cast<CPlaybackThreadWatch*>(context);
    if (self && self->OnPlaybackThread()) {
        // Frames 8, 16, 24 and so on have their CPU time read.
        self->m_bSampled = ++self->m_nFrames % kCpuSampleEvery == 0;
        self->m_prepareStartMs = NowMs();
        self->m_prepareStartCpuMs = self->m_bSampled ? CpuMs(::GetCurrentThread()) : 0.0;
    }
}

void CPlaybackThreadWatch::AddView(double startMs, double startCpuMs)
{
    // Wall time is added for every span, but CPU time only on sampled frames. ViewCpuMs scales the
    // total by the sampled ratio: for example, 15 ms of CPU over 20 ms of sampled wall time turns
    // 160 ms of view time into 120 ms.
    const double wallMs = NowMs() - startMs;
    m_viewMs += wallMs;
    if (m_bSampled) {
        m_sampledWallMs += wallMs;
        m_sampledCpuMs += CpuMs(::GetCurrentThread()) - startCpuMs;
    }
}

void CPlaybackThreadWatch::OnUnlocked(void* context)
{
    auto* self = static_cast<CPlaybackThreadWatch*>(context);
    // A negative start means no prepare is open, so an unlock without a matching prepare is
    // ignored; resetting the start to -1 after use keeps a second unlock from counting twice.
    if (!self || !self->OnPlaybackThread() || self->m_prepareStartMs < 0.0)
        return;
    self->AddView(self->m_prepareStartMs, self->m_prepareStartCpuMs);
    self->m_prepareStartMs = -1.0;
}

void CPlaybackThreadWatch::OnPresenting(void* context)
{
    auto* self = static_cast<CPlaybackThreadWatch*>(context);
    if (!self || !self->OnPlaybackThread())
        return;
    // After the first picture, a paced frame counts as presented when its blit begins.
    if (self->m_hThread.load())
        self->m_presentations.PictureShown();
    self->m_presentStartMs = NowMs();
    self->m_presentStartCpuMs = self->m_bSampled ? CpuMs(::GetCurrentThread()) : 0.0;
}

void CPlaybackThreadWatch::OnShown(void* context)
{
    auto* self = static_cast<CPlaybackThreadWatch*>(context);
    if (!self || !self->OnPlaybackThread())
        return;
    if (self->m_hThread.load()) {
        self->m_blitsMs.push_back(NowMs() - self->m_presentStartMs);
        self->AddView(self->m_presentStartMs, self->m_presentStartCpuMs);
    } else {
        // The span measured starts here.
        self->m_presentations.PictureShown();
        // The view totals are reset so that they cover only the span from the first picture
        // onward.
        self->m_firstWallMs = NowMs();
        self->m_firstCpuMs = CpuMs(::GetCurrentThread());
        self->m_viewMs = self->m_sampledWallMs = self->m_sampledCpuMs = 0.0;
        // The handle is stored last. The store is sequentially consistent, so a thread that reads
        // it non-null also sees the values set before it.
        self->m_hThread.store(::OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, ::GetCurrentThreadId()));
    }
}

bool CPlaybackThreadWatch::CpuSinceFirstPicture(double& cpuMs, double& wallMs) const
{
    const HANDLE thread = m_hThread.load();
    if (!thread)
        return false;
    // The CPU time is read through the stored handle, so this works when called from the host
    // thread.
    cpuMs = CpuMs(thread) - m_firstCpuMs;
    wallMs = NowMs() - m_firstWallMs;
    return true;
}
