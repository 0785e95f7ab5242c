#include "companions/Quenda5.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "com/Enumerators.h"
#include "com/PinnedThread.h"
#include "com/Result.h"
#include "companions/AudioFormat.h"

namespace {

constexpr DISPID kEventStarted = 1;
constexpr DISPID kEventStopped = 2;
constexpr DISPID kEventPlayedOut = 4;

// How long the last release waits for the event thread (a sink may block).
constexpr DWORD kThreadWaitMs = 10000;

} // namespace

CQuenda5::CQuenda5() : m_point(*this, this, DIID__IQuenda5Events, m_csDeliver) {}

HRESULT CQuenda5::FinalConstruct()
{
    m_hWake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_hDeviceDone = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!m_hWake || !m_hDeviceDone)
        return zav::HResultFromLastError();
    AddLifeRef();
    m_hThread = zav::StartPinnedThread(&CQuenda5::ThreadBody, this);
    if (!m_hThread) {
        const HRESULT hr = zav::HResultFromLastError();
        ReleaseLifeRef();
        return hr;
    }
    m_nThreadId = ::GetThreadId(m_hThread);
    return S_OK;
}

void CQuenda5::FinalRelease()
{
    m_bQuit.store(true);
    if (m_hThread) {
        ::SetEvent(m_hWake);
        // A sink may drop the last reference from inside an event: the
        // thread then ends by itself once the event returns.
        if (::GetCurrentThreadId() != m_nThreadId)
            ::WaitForSingleObject(m_hThread, kThreadWaitMs);
        ::CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
    CChunkReleaseList dropped;
    Guard g(m_cs);
    DropChunksLocked(g, dropped);
    m_spWave.reset();
    m_spFormat.Release();
}

CQuenda5::~CQuenda5()
{
    if (m_hWake)
        ::CloseHandle(m_hWake);
    if (m_hDeviceDone)
        ::CloseHandle(m_hDeviceDone);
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
    CSoundOutput& output = OutputLocked(g);
    const size_t n = output.Collect(played);
    m_nCompleted += static_cast<LONGLONG>(n);
    if (n > 0 && output.IsEmpty() && m_bPlaying)
        PostLocked(g, kEventPlayedOut);
}

void CQuenda5::DropChunksLocked(const Guard& g, CChunkReleaseList& dropped)
{
    OutputLocked(g).Stop(dropped);
    m_nCompleted = m_nSubmitted;
}

void CQuenda5::PostLocked(const Guard&, DISPID id)
{
    m_pending.push_back(id);
    ::SetEvent(m_hWake);
}

void CQuenda5::CancelPlayedOutLocked(const Guard&)
{
    m_pending.erase(std::remove(m_pending.begin(), m_pending.end(), kEventPlayedOut), m_pending.end());
}

// --- IQuenda5 ----------------------------------------------------------

STDMETHODIMP CQuenda5::SetOptionA(LONG value)
{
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
    Guard g(m_cs);
    m_spFormat = std::move(format);
    // The output changes only between runs, with nothing in it.
    if (m_bPlaying || !OutputLocked(g).IsEmpty())
        return S_FALSE;
    // A format is tried once: a player without a device does not ask again
    // at every start.
    if (info.sampleRate == m_nTriedRate && info.channels == m_nTriedChannels)
        return S_OK;
    m_spWave.reset();
    m_spWave = CWaveOutput::Open(static_cast<UINT>(m_options[0].load()), info.sampleRate, info.channels,
                                 m_hDeviceDone);
    m_nTriedRate = info.sampleRate;
    m_nTriedChannels = info.channels;
    return S_OK;
}

STDMETHODIMP CQuenda5::IsPlaying(VARIANT_BOOL* pPlaying)
{
    if (!pPlaying)
        return E_POINTER;
    Guard g(m_cs);
    *pPlaying = m_bPlaying ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CQuenda5::Start()
{
    Guard g(m_cs);
    m_bPlaying = true;
    OutputLocked(g).Start();
    CancelPlayedOutLocked(g);
    PostLocked(g, kEventStarted);
    return S_OK;
}

STDMETHODIMP CQuenda5::Stop()
{
    CChunkReleaseList dropped;
    Guard g(m_cs);
    DropChunksLocked(g, dropped);
    CancelPlayedOutLocked(g);
    if (m_bPlaying) {
        m_bPlaying = false;
        PostLocked(g, kEventStopped);
    }
    return S_OK;
}

STDMETHODIMP CQuenda5::AddSample(IUnknown* pChunk)
{
    zav::CComPtr<IAudioChunk> chunk;
    double duration = 0.0;
    const BYTE* data = nullptr;
    int bytes = 0, rate = 0, channels = 0;
    if (FAILED(chunk.QueryFrom(pChunk, IID_IAudioChunk)) || !chunk || FAILED(chunk->GetDuration(&duration)) ||
        !std::isfinite(duration) || duration <= 0.0 || FAILED(chunk->GetData(&data, &bytes)) ||
        FAILED(chunk->GetFormat(&rate, &channels)))
        return S_FALSE;

    CChunkReleaseList played;
    Guard g(m_cs);
    AdvanceLocked(g, played);
    // A device plays only the format it was opened for.
    if (m_spWave && (rate != m_spWave->SampleRate() || channels != m_spWave->Channels()))
        return S_FALSE;
    pChunk->AddRef();
    bool taken = false;
    try {
        taken = OutputLocked(g).Add(pChunk, duration, data, bytes);
    } catch (const std::bad_alloc&) {
        taken = false;
    }
    if (!taken) {
        played.items.push_back(pChunk); // handed back after the lock
        return E_FAIL;
    }
    ++m_nSubmitted;
    // The event thread now has an end to wait for.
    ::SetEvent(m_hWake);
    return S_OK;
}

STDMETHODIMP CQuenda5::GetSubmittedCount(LONGLONG* pCount)
{
    if (!pCount)
        return E_POINTER;
    Guard g(m_cs);
    *pCount = m_nSubmitted;
    return S_OK;
}

STDMETHODIMP CQuenda5::GetCompletedCount(LONGLONG* pCount)
{
    if (!pCount)
        return E_POINTER;
    CChunkReleaseList played;
    Guard g(m_cs);
    AdvanceLocked(g, played);
    *pCount = m_nCompleted;
    return S_OK;
}

STDMETHODIMP CQuenda5::GetPosition(double* pMs)
{
    if (!pMs)
        return E_POINTER;
    Guard g(m_cs);
    *pMs = OutputLocked(g).Position();
    return S_OK;
}

STDMETHODIMP CQuenda5::GetQueuedTime(double* pMs)
{
    if (!pMs)
        return E_POINTER;
    CChunkReleaseList played;
    Guard g(m_cs);
    AdvanceLocked(g, played);
    *pMs = OutputLocked(g).Queued();
    return S_OK;
}

// --- Events ------------------------------------------------------------

STDMETHODIMP CQuenda5::EnumConnectionPoints(IEnumConnectionPoints** ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    *ppEnum = nullptr;
    std::vector<IConnectionPoint*> points;
    try {
        points.push_back(&m_point);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    m_point.AddRef();
    return zav::CEnumConnectionPoints::Create(std::move(points), ppEnum);
}

STDMETHODIMP CQuenda5::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP)
{
    if (!ppCP)
        return E_POINTER;
    *ppCP = nullptr;
    if (!IsEqualIID(riid, DIID__IQuenda5Events))
        return CONNECT_E_NOCONNECTION;
    *ppCP = &m_point;
    m_point.AddRef();
    return S_OK;
}

void CQuenda5::ThreadBody(void* arg)
{
    auto* self = static_cast<CQuenda5*>(arg);
    ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    self->EventLoop();
    ::CoUninitialize();
    self->ReleaseLifeRef();
}

void CQuenda5::EventLoop()
{
    const HANDLE wakers[2] = {m_hWake, m_hDeviceDone};
    while (!m_bQuit.load()) {
        std::vector<DISPID> events;
        DWORD timeout = INFINITE;
        {
            CChunkReleaseList played;
            Guard g(m_cs);
            AdvanceLocked(g, played);
            events.swap(m_pending);
            timeout = OutputLocked(g).WaitHint();
        }
        for (DISPID id : events) {
            if (m_bQuit.load())
                return;
            Deliver(id);
        }
        if (events.empty())
            ::WaitForMultipleObjects(2, wakers, FALSE, timeout);
    }
}

void CQuenda5::Deliver(DISPID id)
{
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    zav::CAutoLock delivering(m_csDeliver);
    IUnknown* sink = nullptr;
    for (size_t i = 0; m_point.Inner().GetSink(i, &sink); ++i) {
        if (!sink)
            continue;
        // The point keeps what the sink answered for the event interface,
        // a dispatch interface.
        static_cast<IDispatch*>(sink)->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr,
                                              nullptr, nullptr);
        sink->Release();
    }
}
