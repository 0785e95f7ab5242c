#include "control/Tarvex5.h"

#include "com/ErrorInfo.h"
#include "com/Module.h"
#include "com/PinnedThread.h"
#include "control/AudioEvents.h"
#include "resources.h"

namespace {

constexpr DWORD kThreadWaitMs = 5000;

// Waits for a worker; false when it is still running after the bound.
bool JoinWorker(HANDLE& thread)
{
    const bool ended = ::WaitForSingleObject(thread, kThreadWaitMs) != WAIT_TIMEOUT;
    ::CloseHandle(thread);
    thread = nullptr;
    return ended;
}

void CloseAndClear(HANDLE& handle)
{
    if (handle) {
        ::CloseHandle(handle);
        handle = nullptr;
    }
}

} // namespace

CTarvex5::CTarvex5() : m_cpEvents(*this, this, DIID__ITarvex5Events) {}

CTarvex5::~CTarvex5()
{
    if (m_bWorkersDetached)
        ReleaseResources();
    CloseAndClear(m_hPlayEvent);
    CloseAndClear(m_hEventSignal);
    CloseAndClear(m_hStopEvent);
    CloseAndClear(m_hWaitTimer);
}

HRESULT WINAPI CTarvex5::UpdateRegistry(BOOL bRegister)
{
    zav::CDllModule* module = zav::CDllModule::Current();
    return module ? module->UpdateRegistryFromResource(IDR_TARVEX5_SCRIPT, bRegister) : E_UNEXPECTED;
}

HRESULT CTarvex5::InternalQueryInterface(REFIID riid, void** ppv)
{
    return zav::QueryInterfaceTable(riid, ppv,
                                    {{&IID_ITarvex5, static_cast<ITarvex5*>(this)},
                                     {&IID_IConnectionPointContainer, static_cast<IConnectionPointContainer*>(this)}});
}

STDMETHODIMP CTarvex5::EnumConnectionPoints(IEnumConnectionPoints** ppEnum)
{
    return zav::EnumConnectionPointsOf({&m_cpEvents}, ppEnum);
}

STDMETHODIMP CTarvex5::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP)
{
    return zav::FindConnectionPointIn({&m_cpEvents}, riid, ppCP);
}

// A thread that cannot be made fails the creation with its error: without
// it a release would later wait on a thread that never ran.
HRESULT CTarvex5::FinalConstruct()
{
    IQuenda5* player = nullptr;
    if (SUCCEEDED(::CoCreateInstance(CLSID_Quenda5, nullptr, CLSCTX_INPROC_SERVER, IID_IQuenda5,
                                     reinterpret_cast<void**>(&player))) &&
        player) {
        m_spAudioPlayer.Attach(player);
        m_spAudioPlayer->SetOptionC(100);
        m_spAudioPlayer->SetOptionA(-1);
        m_spAudioPlayer->SetOptionB(0);
        try {
            m_pAudioEvents = new CAudioEvents(this);
        } catch (const zav::CHResultError& e) {
            return e.hr;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        ConnectAudioEvents();
    }
    m_queue.SetAudioPlayer(m_spAudioPlayer);

    m_hWaitTimer = ::CreateWaitableTimerW(nullptr, FALSE, nullptr);

    if (!(m_hStopEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr)))
        return zav::HResultFromLastError();
    if (!(m_hEventSignal = ::CreateEventW(nullptr, FALSE, FALSE, nullptr)))
        return zav::HResultFromLastError();
    if (!(m_hPlayEvent = ::CreateEventW(nullptr, FALSE, FALSE, nullptr)))
        return zav::HResultFromLastError();

    if (!(m_hEventThread = StartThread(&CTarvex5::EventLoop)))
        return zav::HResultFromLastError();
    if (!(m_hPlaybackThread = StartThread(&CTarvex5::PlaybackLoop)))
        return zav::HResultFromLastError();
    if (!(m_hTimerThread = StartThread(&CTarvex5::TimerLoop)))
        return zav::HResultFromLastError();
    return SetViewMode(0);
}

void CTarvex5::ConnectAudioEvents()
{
    zav::CComPtr<IConnectionPointContainer> container;
    zav::CComPtr<IConnectionPoint> point;
    if (SUCCEEDED(container.QueryFrom(m_spAudioPlayer, IID_IConnectionPointContainer)) && container &&
        SUCCEEDED(container->FindConnectionPoint(DIID__IQuenda5Events, &point)) && point)
        point->Advise(static_cast<_IQuenda5Events*>(m_pAudioEvents), &m_dwAudioCookie);
}

void CTarvex5::DisconnectAudioEvents()
{
    // Cut the sink off first: a player event already under way on the
    // player's thread finishes before this returns, and none starts after.
    if (m_pAudioEvents)
        m_pAudioEvents->Detach();
    if (m_dwAudioCookie == 0 || !m_spAudioPlayer)
        return;
    zav::CComPtr<IConnectionPointContainer> container;
    zav::CComPtr<IConnectionPoint> point;
    if (SUCCEEDED(container.QueryFrom(m_spAudioPlayer, IID_IConnectionPointContainer)) && container &&
        SUCCEEDED(container->FindConnectionPoint(DIID__IQuenda5Events, &point)) && point)
        point->Unadvise(m_dwAudioCookie);
    m_dwAudioCookie = 0;
}

void CTarvex5::FinalRelease()
{
    StopPlay();
    zav::CAutoLock lock(m_cs);
    m_bQuit.exchange(1);
    if (m_hStopEvent)
        ::SetEvent(m_hStopEvent);

    bool ended = true;
    if (m_hPlaybackThread) {
        ::SetEvent(m_hPlayEvent);
        ended &= JoinWorker(m_hPlaybackThread);
    }
    if (m_hTimerThread)
        ended &= JoinWorker(m_hTimerThread);
    if (m_hEventThread) {
        ::SetEvent(m_hEventSignal);
        ended &= JoinWorker(m_hEventThread);
    }
    m_bWorkersDetached = !ended;

    if (ended) {
        CloseAndClear(m_hPlayEvent);
        CloseAndClear(m_hEventSignal);
        CloseAndClear(m_hStopEvent);
        std::vector<int>().swap(m_aEvents);
        CloseAndClear(m_hWaitTimer);
        ReleaseResources();
    }
    m_queue.Stop();
}

// Everything a worker may call through: the player and its sink, the
// source, the view and the format overrides.
void CTarvex5::ReleaseResources()
{
    DisconnectAudioEvents();
    if (m_pAudioEvents) {
        m_pAudioEvents->Release();
        m_pAudioEvents = nullptr;
    }
    m_spAudioPlayer.Release();
    m_pView.Reset();
    m_spMediaSrc.Release();
    m_spVideoFormat.Release();
    m_spAudioFormat.Release();
}

HANDLE CTarvex5::StartThread(void (*loop)(CTarvex5*))
{
    struct Start
    {
        void (*loop)(CTarvex5*);
        CTarvex5* self;
    };
    auto* start = new (std::nothrow) Start{loop, this};
    if (!start) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto body = [](void* arg) {
        const Start s = *static_cast<Start*>(arg);
        delete static_cast<Start*>(arg);
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        s.loop(s.self);
        // Last out tears the object down, releasing its companions: still
        // inside this thread's apartment.
        s.self->ReleaseLifeRef();
        ::CoUninitialize();
    };
    AddLifeRef();
    const HANDLE thread = zav::StartPinnedThread(body, start);
    if (!thread) {
        delete start;
        ReleaseLifeRef();
    }
    return thread;
}

// --- Player events -----------------------------------------------------

void CTarvex5::OnAudioEvent1() {}

void CTarvex5::OnAudioEvent2() {}

void CTarvex5::OnAudioEvent4()
{
    if (m_queue.GetState() != 1)
        return;
    IQuenda5* player = m_spAudioPlayer;
    if (!player)
        return;
    // The end of the sound is reached only when the source has no more audio
    // and nothing is left in the queue for the player.
    if (!m_queue.IsAudioEnded() || m_queue.GetAudioCount() != 0)
        return;
    player->Stop();
}
