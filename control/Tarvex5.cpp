#include "control/Tarvex5.h"

#include "com/Boundary.h"
#include "com/Module.h"
#include "control/AudioEvents.h"
#include "resources/resources.h"

namespace {

// How long the release waits for each worker before it leaves the object to it.
constexpr DWORD kThreadWaitMs = 5000;

} // namespace

CTarvex5::CTarvex5() : m_cpEvents(*this, this, DIID__ITarvex5Events) {}

CTarvex5::~CTarvex5()
{
    if (m_bWorkersDetached)
        ReleaseResources();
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
    if (SUCCEEDED(::CoCreateInstance(CLSID_Quenda5, nullptr, CLSCTX_INPROC_SERVER, IID_IQuenda5,
                                     reinterpret_cast<void**>(&m_spAudioPlayer))) &&
        m_spAudioPlayer) {
        m_spAudioPlayer->SetOptionC(100);
        m_spAudioPlayer->SetOptionA(-1);
        m_spAudioPlayer->SetOptionB(0);
        ZAV_RETURN_IF_FAILED(zav::CatchHResult([&] {
            m_spAudioEvents.Attach(new CAudioEvents(this));
            return S_OK;
        }));
        ConnectAudioEvents();
    }
    m_queue.SetAudioPlayer(m_spAudioPlayer);

    m_hWaitTimer.Reset(::CreateWaitableTimerW(nullptr, FALSE, nullptr));

    ZAV_RETURN_IF_FAILED(m_eventThread.Start<&CTarvex5::EventThreadProc>(*this, zav::Apartment::SingleThreaded));
    ZAV_RETURN_IF_FAILED(m_playbackThread.Start<&CTarvex5::PlaybackThreadProc>(*this, zav::Apartment::SingleThreaded));
    ZAV_RETURN_IF_FAILED(m_timerThread.Start<&CTarvex5::TimerThreadProc>(*this, zav::Apartment::SingleThreaded));
    return SetViewMode(0);
}

void CTarvex5::ConnectAudioEvents()
{
    zav::CComPtr<IConnectionPointContainer> container;
    zav::CComPtr<IConnectionPoint> point;
    if (SUCCEEDED(container.QueryFrom(m_spAudioPlayer, IID_IConnectionPointContainer)) && container &&
        SUCCEEDED(container->FindConnectionPoint(DIID__IQuenda5Events, &point)) && point)
        point->Advise(m_spAudioEvents.Get(), &m_dwAudioCookie);
}

void CTarvex5::DisconnectAudioEvents()
{
    // Cut the sink off first: a player event already under way on the
    // player's thread finishes before this returns, and none starts after.
    if (m_spAudioEvents)
        m_spAudioEvents->Detach();
    if (m_dwAudioCookie == 0 || !m_spAudioPlayer)
        return;
    zav::CComPtr<IConnectionPointContainer> container;
    zav::CComPtr<IConnectionPoint> point;
    if (SUCCEEDED(container.QueryFrom(m_spAudioPlayer, IID_IConnectionPointContainer)) && container &&
        SUCCEEDED(container->FindConnectionPoint(DIID__IQuenda5Events, &point)) && point)
        point->Unadvise(m_dwAudioCookie);
    m_dwAudioCookie = 0;
}

// A worker that does not end within its bound, or the one this release
// runs on (a sink dropping the last reference inside an event), counts as
// late: the object is then left to it, and torn down when it returns.
void CTarvex5::FinalRelease()
{
    zav::CatchQuietly([&] { StopPlayback(kThreadWaitMs); });
    bool ended = true;
    {
        zav::CAutoLock lock(m_cs);
        m_bQuit.store(true);
        m_events.SignalQuit();
        m_handoff.WakeForQuit();
        ended &= m_playbackThread.Join(kThreadWaitMs);
        ended &= m_timerThread.Join(kThreadWaitMs);
        ended &= m_eventThread.Join(kThreadWaitMs);
        m_bWorkersDetached = !ended;
    }
    m_events.DropPending();
    // The companions go outside the main lock: a last release of the player
    // waits for its own thread, which may be in a host's sink.
    if (ended)
        ReleaseResources();
    m_queue.Stop();
}

// Everything a worker may call through: the player and its sink, the
// source, the view and the format overrides.
void CTarvex5::ReleaseResources()
{
    DisconnectAudioEvents();
    m_spAudioEvents.Release();
    m_spAudioPlayer.Release();
    m_spMediaSrc.Release();
    ReplaceView({});
    m_spVideoFormat.Release();
    m_spAudioFormat.Release();
}

// --- Player events: on the player's thread, never under m_cs ------------

void CTarvex5::OnAudioEvent1() {}

void CTarvex5::OnAudioEvent2() {}

// The player may fire this under a lock of its own that its AddSample and
// Start take, while the queue holds m_csAudio around those calls: so only
// reads that take no queue lock but the state's leaf one.
void CTarvex5::OnAudioEvent4()
{
    if (m_queue.GetState() != PlayState::Playing)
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
