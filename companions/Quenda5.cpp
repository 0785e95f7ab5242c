#include "companions/Quenda5.h"

#include <process.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "com/Enumerators.h"
#include "com/ModulePin.h"
#include "com/Result.h"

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
    if (!m_hWake)
        return zav::HResultFromLastError();
    AddLifeRef();
    const uintptr_t thread = ::_beginthreadex(nullptr, 0, &CQuenda5::ThreadProc, this, 0,
                                              reinterpret_cast<unsigned*>(&m_nThreadId));
    if (!thread) {
        ReleaseLifeRef();
        return zav::HResultFromLastError();
    }
    m_hThread = reinterpret_cast<HANDLE>(thread);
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
    CReleaseList dropped;
    Guard g(m_cs);
    DropChunksLocked(g, dropped);
    m_spFormat.Release();
}

HRESULT CQuenda5::InternalQueryInterface(REFIID riid, void** ppv)
{
    return zav::QueryInterfaceTable(riid, ppv,
                                    {{&IID_IQuenda5, static_cast<IQuenda5*>(this)},
                                     {&IID_IConnectionPointContainer, static_cast<IConnectionPointContainer*>(this)}});
}

// --- State, under m_cs -------------------------------------------------

double CQuenda5::PositionLocked(const Guard&) const
{
    return m_bPlaying ? m_clock.ElapsedMs() : m_dStoppedAt;
}

void CQuenda5::AdvanceLocked(const Guard& g, CReleaseList& played)
{
    if (!m_bPlaying || m_chunks.empty())
        return;
    const double position = PositionLocked(g);
    while (!m_chunks.empty() && m_dHeadStart + m_chunks.front().durationMs <= position) {
        played.items.push_back(m_chunks.front().object);
        m_dHeadStart += m_chunks.front().durationMs;
        m_chunks.pop_front();
        ++m_nCompleted;
    }
    if (m_chunks.empty())
        PostLocked(g, kEventPlayedOut);
}

void CQuenda5::DropChunksLocked(const Guard&, CReleaseList& dropped)
{
    for (const Chunk& chunk : m_chunks)
        dropped.items.push_back(chunk.object);
    m_chunks.clear();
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
    format.QueryFrom(pFormat, IID_IAudioFormat);
    Guard g(m_cs);
    m_spFormat = std::move(format);
    return m_spFormat ? S_OK : E_INVALIDARG;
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
    m_clock.Restart();
    // Chunks handed over while stopped play from the new start.
    m_dHeadStart = 0.0;
    CancelPlayedOutLocked(g);
    PostLocked(g, kEventStarted);
    return S_OK;
}

STDMETHODIMP CQuenda5::Stop()
{
    CReleaseList dropped;
    Guard g(m_cs);
    DropChunksLocked(g, dropped);
    CancelPlayedOutLocked(g);
    if (m_bPlaying) {
        m_dStoppedAt = PositionLocked(g);
        m_bPlaying = false;
        PostLocked(g, kEventStopped);
    }
    return S_OK;
}

STDMETHODIMP CQuenda5::AddSample(IUnknown* pChunk)
{
    zav::CComPtr<IAudioChunk> chunk;
    double duration = 0.0;
    if (FAILED(chunk.QueryFrom(pChunk, IID_IAudioChunk)) || !chunk || FAILED(chunk->GetDuration(&duration)) ||
        !std::isfinite(duration) || duration <= 0.0)
        return S_FALSE;

    CReleaseList played;
    Guard g(m_cs);
    AdvanceLocked(g, played);
    try {
        m_chunks.push_back({pChunk, duration});
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    pChunk->AddRef();
    if (m_chunks.size() == 1)
        m_dHeadStart = PositionLocked(g);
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
    CReleaseList played;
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
    *pMs = PositionLocked(g);
    return S_OK;
}

STDMETHODIMP CQuenda5::GetQueuedTime(double* pMs)
{
    if (!pMs)
        return E_POINTER;
    CReleaseList played;
    Guard g(m_cs);
    AdvanceLocked(g, played);
    double queued = 0.0;
    for (const Chunk& chunk : m_chunks)
        queued += chunk.durationMs;
    if (m_bPlaying && !m_chunks.empty())
        queued -= std::max(0.0, PositionLocked(g) - m_dHeadStart);
    *pMs = std::max(0.0, queued);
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

unsigned __stdcall CQuenda5::ThreadProc(void* arg)
{
    auto* self = static_cast<CQuenda5*>(arg);
    // Keeps the DLL loaded while the thread may still run in it.
    HMODULE module = zav::PinCodeModule(reinterpret_cast<const void*>(&CQuenda5::ThreadProc));
    ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    self->EventLoop();
    ::CoUninitialize();
    self->ReleaseLifeRef();
    if (module)
        ::FreeLibraryAndExitThread(module, 0);
    return 0;
}

void CQuenda5::EventLoop()
{
    while (!m_bQuit.load()) {
        std::vector<DISPID> events;
        DWORD timeout = INFINITE;
        {
            CReleaseList played;
            Guard g(m_cs);
            AdvanceLocked(g, played);
            events.swap(m_pending);
            if (m_bPlaying && !m_chunks.empty()) {
                const double left = m_dHeadStart + m_chunks.front().durationMs - PositionLocked(g);
                timeout = static_cast<DWORD>(std::clamp(std::ceil(left), 1.0, 60000.0));
            }
        }
        for (DISPID id : events) {
            if (m_bQuit.load())
                return;
            Deliver(id);
        }
        if (events.empty())
            ::WaitForSingleObject(m_hWake, timeout);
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
