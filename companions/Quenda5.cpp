/*
 * Plays audio chunks on a wave device, or on m_clockOutput when none is open, and reports progress
 * as events. The thread started in FinalConstruct runs EventLoop: under m_cs it collects played
 * chunks, takes the queued event IDs and reads a wait hint, then fires the events through m_point
 * with the lock released. The IQuenda5 methods change state under m_cs and queue events with
 * PostLocked, which sets m_hWake. Each CChunkReleaseList is declared before its Guard, so it is
 * destroyed after the lock is released.
 */
#include "companions/Quenda5.h"

#include <algorithm>
#include <cmath>

#include "com/Boundary.h"
#include "com/Result.h"
#include "companions/AudioFormat.h"
#include "resources/InterfaceCodes.h"

namespace {

// How long the last release waits for the event thread (a sink may block).
constexpr DWORD kThreadWaitMs = 10000;

} // namespace

CQuenda5::CQuenda5() : m_point(*this, this, DIID__IQuenda5Events) {}

HRESULT CQuenda5::FinalConstruct()
{
    return m_thread.Start<&CQuenda5::EventLoop>(*this, zav::Apartment::MultiThreaded);
}

// A sink may drop the last reference from inside an event: the thread is
// then not waited for and ends by itself once the event returns.
void CQuenda5::FinalRelease()
{
    // The flag is set before the wake, so the woken loop sees it at its next check.
    m_bQuit.store(true);
    m_hWake.Set();
    m_thread.Join(kThreadWaitMs);
    CChunkReleaseList dropped;
    Guard g(m_cs);
    // Out of memory the chunks stay in the outputs, whose destructors
    // release them.
    zav::CatchQuietly([&] { DropChunksLocked(g, dropped); });
    m_spWave.reset();
    m_spFormat.Release();
}

HRESULT CQuenda5::InternalQueryInterface(REFIID riid, void** ppv)
{
    return zav::QueryInterfaceTable(riid, ppv,
                                    {{&IID_IQuenda5, static_cast<IQuenda5*>(this)},
                                     {&IID_IConnectionPointContainer, static_cast<IConnectionPointContainer*>(this)}});
}

bool CQuenda5::HasDevice()
{
    Guard g(m_cs);
    return m_spWave != nullptr;
}

// --- State, under m_cs -------------------------------------------------

CSoundOutput& CQuenda5::OutputLocked(const Guard&)
{
    return m_spWave ? static_cast<CSoundOutput&>(*m_spWave) : m_clockOutput;
}

void CQuenda5::AdvanceLocked(const Guard& g, CChunkReleaseList& played)
{
    // Reserving before Collect lets the PostLocked below push without reallocating, so nothing can
    // throw once chunks have been collected and counted.
    ReservePostLocked(g);
    CSoundOutput& output = OutputLocked(g);
    const size_t n = output.Collect(played);
    m_nCompleted += static_cast<LONGLONG>(n);
    // OnPlayedOut goes out only when this call finished something and left the output empty during
    // a run, so an idle empty output posts nothing.
    if (n > 0 && output.IsEmpty() && m_bPlaying)
        PostLocked(g, kDispOnPlayedOut);
}

void CQuenda5::DropChunksLocked(const Guard& g, CChunkReleaseList& dropped)
{
    OutputLocked(g).Stop(dropped);
    // Dropped chunks count as completed, so after a stop the two counts are equal.
    m_nCompleted = m_nSubmitted;
}

void CQuenda5::ReservePostLocked(const Guard&)
{
    m_pending.reserve(m_pending.size() + 1);
}

void CQuenda5::PostLocked(const Guard&, DISPID id)
{
    m_pending.push_back(id);
    m_hWake.Set();
}

void CQuenda5::CancelPlayedOutLocked(const Guard&)
{
    m_pending.erase(std::remove(m_pending.begin(), m_pending.end(), kDispOnPlayedOut), m_pending.end());
}

// --- IQuenda5 ----------------------------------------------------------

STDMETHODIMP CQuenda5::SetOptionA(LONG value)
{
    // The options are atomics read without m_cs; option A is read as the device number at the next
    // open in SetAudioFormat.
    m_options[0].store(value);
    return S_OK;
}

STDMETHODIMP CQuenda5::SetOptionB(LONG value)
{
    m_options[1].store(value);
    return S_OK;
}

STDMETHODIMP CQuenda5::SetOptionC(LONG value)
{
    m_options[2].store(value);
    return S_OK;
}

STDMETHODIMP CQuenda5::SetAudioFormat(IUnknown* pFormat)
{
    zav::CComPtr<IAudioFormat> format;
    AudioFormatInfo info;
    if (!CAudioFormat::Read(pFormat, info) || FAILED(format.QueryFrom(pFormat, IID_IAudioFormat)))
        return E_INVALIDARG;
    return zav::CatchHResult([&] {
        Guard g(m_cs);
        // The format is kept even when the call returns S_FALSE below.
        m_spFormat = std::move(format);
        // The output changes only between runs, with nothing in it.
        if (m_bPlaying || !OutputLocked(g).IsEmpty())
            return S_FALSE;
        // A format is tried once: a player without a device does not ask
        // again at every start.
        if (info.sampleRate == m_nTriedRate && info.channels == m_nTriedChannels)
            return S_OK;
        // The old device is released before the new one is opened, and a null result leaves
        // OutputLocked on m_clockOutput. Two calls at 44100 Hz stereo open once: the second
        // returns S_OK even if the first got no device.
        m_spWave.reset();
        m_spWave = CWaveOutput::Open(static_cast<UINT>(m_options[0].load()), info.sampleRate, info.channels,
                                     m_hDeviceDone.Get());
        m_nTriedRate = info.sampleRate;
        m_nTriedChannels = info.channels;
        return S_OK;
    });
}

template <class T, class Read>
HRESULT CQuenda5::ReadLocked(T* out, bool advance, Read read)
{
    if (!out)
        return E_POINTER;
    return zav::CatchHResult([&] {
        CChunkReleaseList played;
        Guard g(m_cs);
        // The completed count and queued time first collect what has played, so they are current;
        // the submitted count and position read as they stand.
        if (advance)
            AdvanceLocked(g, played);
        *out = read(g);
        return S_OK;
    });
}

STDMETHODIMP CQuenda5::IsPlaying(VARIANT_BOOL* pPlaying)
{
    return ReadLocked(pPlaying, false, [this](const Guard&) { return m_bPlaying ? VARIANT_TRUE : VARIANT_FALSE; });
}

STDMETHODIMP CQuenda5::Start()
{
    return zav::CatchHResult([&] {
        Guard g(m_cs);
        // Reserved first, so PostLocked cannot throw after m_bPlaying and the output have changed.
        // A leftover OnPlayedOut of the last run is removed before OnStarted is queued, and every
        // call posts OnStarted, playing or not.
        ReservePostLocked(g);
        m_bPlaying = true;
        OutputLocked(g).Start();
        CancelPlayedOutLocked(g);
        PostLocked(g, kDispOnStarted);
        return S_OK;
    });
}

STDMETHODIMP CQuenda5::Stop()
{
    return zav::CatchHResult([&] {
        CChunkReleaseList dropped;
        Guard g(m_cs);
        ReservePostLocked(g);
        DropChunksLocked(g, dropped);
        CancelPlayedOutLocked(g);
        // Chunks are dropped on every call, but OnStopped only goes out when a run ends.
        if (m_bPlaying) {
            m_bPlaying = false;
            PostLocked(g, kDispOnStopped);
        }
        return S_OK;
    });
}

STDMETHODIMP CQuenda5::AddSample(IUnknown* pChunk)
{
    zav::CComPtr<IAudioChunk> chunk;
    double duration = 0.0;
    const BYTE* data = nullptr;
    int bytes = 0, rate = 0, channels = 0;
    // A chunk that is not an IAudioChunk, or that has a zero, negative or non-finite duration, is
    // refused with S_FALSE.
    if (FAILED(chunk.QueryFrom(pChunk, IID_IAudioChunk)) || !chunk || FAILED(chunk->GetDuration(&duration)) ||
        !std::isfinite(duration) || duration <= 0.0 || FAILED(chunk->GetData(&data, &bytes)) ||
        FAILED(chunk->GetFormat(&rate, &channels)))
        return S_FALSE;

    return zav::CatchHResult([&] {
        CChunkReleaseList played;
        zav::CComPtr<IUnknown> held(pChunk); // handed back after the lock unless the output takes it
        Guard g(m_cs);
        AdvanceLocked(g, played);
        // A device plays only the format it was opened for.
        if (m_spWave && (rate != m_spWave->SampleRate() || channels != m_spWave->Channels()))
            return S_FALSE;
        // On either refusal the chunk stays in held, which is destroyed after the guard and so
        // lets it go outside the lock.
        if (!OutputLocked(g).Add(pChunk, duration, data, bytes))
            return E_FAIL;
        held.Detach();
        ++m_nSubmitted;
        // The event thread now has an end to wait for.
        m_hWake.Set();
        return S_OK;
    });
}

STDMETHODIMP CQuenda5::GetSubmittedCount(LONGLONG* pCount)
{
    return ReadLocked(pCount, false, [this](const Guard&) { return m_nSubmitted; });
}

STDMETHODIMP CQuenda5::GetCompletedCount(LONGLONG* pCount)
{
    return ReadLocked(pCount, true, [this](const Guard&) { return m_nCompleted; });
}

STDMETHODIMP CQuenda5::GetPosition(double* pMs)
{
    return ReadLocked(pMs, false, [this](const Guard& g) { return OutputLocked(g).Position(); });
}

STDMETHODIMP CQuenda5::GetQueuedTime(double* pMs)
{
    return ReadLocked(pMs, true, [this](const Guard& g) { return OutputLocked(g).Queued(); });
}

// --- Events ------------------------------------------------------------

STDMETHODIMP CQuenda5::EnumConnectionPoints(IEnumConnectionPoints** ppEnum)
{
    return zav::EnumConnectionPointsOf({&m_point}, ppEnum);
}

STDMETHODIMP CQuenda5::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP)
{
    return zav::FindConnectionPointIn({&m_point}, riid, ppCP);
}

// Out of memory the thread ends quietly (see CWorkerThread): the player
// then delivers no more events.
void CQuenda5::EventLoop(CQuenda5* self)
{
    const HANDLE wakers[2] = {self->m_hWake.Get(), self->m_hDeviceDone.Get()};
    while (!self->m_bQuit.load()) {
        std::vector<DISPID> events;
        DWORD timeout = INFINITE;
        {
            CChunkReleaseList played;
            Guard g(self->m_cs);
            self->AdvanceLocked(g, played);
            // Events are taken under the lock and fired outside it, so a sink can call methods
            // that take m_cs.
            events.swap(self->m_pending);
            timeout = self->OutputLocked(g).WaitHint();
        }
        for (DISPID id : events) {
            // On quit, the rest of this batch is dropped.
            if (self->m_bQuit.load())
                return;
            self->m_point.Fire(id);
        }
        // The loop sleeps only after a round that fired nothing; after firing it checks the state
        // again at once.
        if (events.empty())
            ::WaitForMultipleObjects(2, wakers, FALSE, timeout);
    }
}
