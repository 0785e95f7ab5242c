/*
 * Records each call the control makes on a video view, with the frame's index and start, the
 * thread id and the performance-counter time. Tracks whether the view is open and valid, the
 * current frame it holds a reference to, and the frames shown. Methods that take both locks take
 * m_cs before m_lock. SendData, RedrawData and SetBackgroundColor can be held in MaybeBlock until
 * Unblock. The destructor reports a deletion that happens while m_nInCall is nonzero.
 */
#include "tests/win/fakes/FakeVideoView.h"

#include "tests/win/fakes/FakeVideoSample.h"

namespace {

struct FrameInfo
{
    int index = -1;
    double startMs = 0.0;
};

// Only the fakes' own frames are looked into; a frame is never called.
FrameInfo InfoOf(IUnknown* pSample)
{
    FrameInfo info;
    IVideoSample* pFrame = nullptr;
    if (pSample && SUCCEEDED(pSample->QueryInterface(IID_IVideoSample, reinterpret_cast<void**>(&pFrame))) &&
        pFrame) {
        // The cast relies on each object answering IVideoSample here being a FakeVideoSample. A
        // null or other object gives index -1 and start 0.
        const auto* pFake = static_cast<FakeVideoSample*>(pFrame);
        info.index = pFake->Index();
        info.startMs = pFake->Start();
        // Drops the reference that QueryInterface added.
        pFrame->Release();
    }
    return info;
}

long long Qpc()
{
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    // Raw counter ticks, which can be compared across threads to order calls.
    return now.QuadPart;
}

} // namespace

zav::CRefPtr<FakeVideoView> FakeVideoView::Create(std::shared_ptr<FakeLiveCount> live)
{
    return zav::CRefPtr<FakeVideoView>(new FakeVideoView(std::move(live)));
}

// m_hRelease starts set and m_hBlocked clear, so nothing waits until BlockIn.
FakeVideoView::FakeVideoView(std::shared_ptr<FakeLiveCount> live)
    : m_live(std::move(live)), m_hBlocked(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_hRelease(::CreateEventW(nullptr, TRUE, TRUE, nullptr))
{
    if (m_live)
        m_live->Born();
}

FakeVideoView::~FakeVideoView()
{
    ::CloseHandle(m_hRelease);
    ::CloseHandle(m_hBlocked);
    if (m_live) {
        // A nonzero m_nInCall means a thread was still inside a view method when the view was
        // deleted.
        if (m_nInCall.load() != 0)
            m_live->DiedInUse();
        m_live->Died();
    }
}

void FakeVideoView::SetValid(bool valid)
{
    FakeLock::Hold hold(m_lock);
    m_valid = valid;
}

void FakeVideoView::SetOpenResult(bool ok)
{
    FakeLock::Hold hold(m_lock);
    m_openResult = ok;
}

void FakeVideoView::BlockIn(const std::string& op)
{
    FakeLock::Hold hold(m_lock);
    ::ResetEvent(m_hRelease);
    ::ResetEvent(m_hBlocked);
    // Both events are reset first. WaitBlocked then reports only a call that blocks after this
    // point, and that call waits.
    m_blockOp = op;
}

bool FakeVideoView::WaitBlocked(DWORD timeoutMs)
{
    // Unblock never resets m_hBlocked, so after one block it stays signalled until the next
    // BlockIn.
    return ::WaitForSingleObject(m_hBlocked, timeoutMs) == WAIT_OBJECT_0;
}

void FakeVideoView::Unblock()
{
    FakeLock::Hold hold(m_lock);
    // Clearing the op stops later calls from blocking once the event is set.
    m_blockOp.clear();
    ::SetEvent(m_hRelease);
}

std::vector<FakeVideoView::Call> FakeVideoView::Calls() const
{
    FakeLock::Hold hold(m_lock);
    return m_calls;
}

int FakeVideoView::Count(const std::string& op) const
{
    FakeLock::Hold hold(m_lock);
    int n = 0;
    for (const Call& call : m_calls)
        n += call.op == op;
    return n;
}

std::vector<int> FakeVideoView::Shown() const
{
    FakeLock::Hold hold(m_lock);
    return m_shown;
}

int FakeVideoView::CurrentIndex() const
{
    FakeLock::Hold hold(m_lock);
    // -1 when no frame is held.
    return m_spCurrentSample ? InfoOf(m_spCurrentSample).index : -1;
}

IUnknown* FakeVideoView::LastFormat() const
{
    FakeLock::Hold hold(m_lock);
    // The pointer given to SetVideoFormat, kept without a reference of its own.
    return m_pLastFormat;
}

COLORREF FakeVideoView::Background() const
{
    FakeLock::Hold hold(m_lock);
    return m_clrBackground;
}

void FakeVideoView::Record(const char* op, IUnknown* pSample, bool flag)
{
    // Frame info is read before m_lock is taken.
    const FrameInfo info = InfoOf(pSample);
    FakeLock::Hold hold(m_lock);
    m_calls.push_back({op, info.index, info.startMs, flag, ::GetCurrentThreadId(), Qpc()});
}

void FakeVideoView::MaybeBlock(const char* op)
{
    {
        FakeLock::Hold hold(m_lock);
        // Only the op named in BlockIn waits. m_hBlocked is signalled under the lock, and the wait
        // happens outside it.
        if (m_blockOp != op)
            return;
        ::SetEvent(m_hBlocked);
    }
    ::WaitForSingleObject(m_hRelease, INFINITE);
}

BOOL FakeVideoView::IsValid()
{
    const InCall inCall(*this);
    zav::CAutoLock view(m_cs);
    Record("IsValid", nullptr, false);
    FakeLock::Hold hold(m_lock);
    return m_valid;
}

void FakeVideoView::SetVideoFormat(IUnknown* pFormat)
{
    const InCall inCall(*this);
    zav::CAutoLock view(m_cs);
    Record("SetVideoFormat", nullptr, false);
    {
        FakeLock::Hold hold(m_lock);
        m_pLastFormat = pFormat;
    }
    CVideoView::SetVideoFormat(pFormat);
}

BOOL FakeVideoView::Open()
{
    const InCall inCall(*this);
    zav::CAutoLock view(m_cs);
    Record("Open", nullptr, false);
    FakeLock::Hold hold(m_lock);
    // Example: a view set invalid fails to open even when the open result is true.
    m_open = m_valid && m_openResult;
    return m_open;
}

BOOL FakeVideoView::SendData(IUnknown* pSample, bool present)
{
    const InCall inCall(*this);
    zav::CAutoLock view(m_cs);
    Record("SendData", pSample, present);
    // The call is recorded before any block. The block happens while m_cs is held, so other view
    // calls that take m_cs wait too.
    MaybeBlock("SendData");
    FakeLock::Hold hold(m_lock);
    // A closed or invalid view refuses the frame and keeps its current one.
    if (!m_open || !m_valid)
        return FALSE;
    // The old frame is released and the new one is held with a reference of its own. A null sample
    // leaves no frame.
    m_spCurrentSample.Release();
    if (pSample) {
        pSample->AddRef();
        m_spCurrentSample.Attach(pSample);
    }
    // A frame sent without presenting is marked prepared. SendData(frame 5, false) followed by
    // RedrawData(true) adds 5 to Shown once, and a second redraw adds nothing.
    m_prepared = !present && m_spCurrentSample;
    if (present && m_spCurrentSample)
        m_shown.push_back(InfoOf(m_spCurrentSample).index);
    return TRUE;
}

BOOL FakeVideoView::RedrawData(bool prepared)
{
    const InCall inCall(*this);
    zav::CAutoLock view(m_cs);
    // The current frame is recorded only for a prepared redraw.
    Record("RedrawData", prepared ? m_spCurrentSample.Get() : nullptr, prepared);
    MaybeBlock("RedrawData");
    FakeLock::Hold hold(m_lock);
    if (!m_open || !m_valid)
        return FALSE;
    if (prepared && m_prepared) {
        m_shown.push_back(InfoOf(m_spCurrentSample).index);
        m_prepared = false;
    }
    return TRUE;
}

BOOL FakeVideoView::Close(BOOL keepSample)
{
    const InCall inCall(*this);
    zav::CAutoLock view(m_cs);
    Record("Close", nullptr, keepSample != FALSE);
    FakeLock::Hold hold(m_lock);
    m_open = false;
    // With keepSample the current frame and its reference stay; without it the reference is
    // dropped.
    if (!keepSample)
        m_spCurrentSample.Release();
    return TRUE;
}

HWND FakeVideoView::GetWindowHandle()
{
    // Marked as in a call, but neither recorded nor locked.
    const InCall inCall(*this);
    return CVideoView::GetWindowHandle();
}

void FakeVideoView::SetWindowHandle(HWND hWnd)
{
    const InCall inCall(*this);
    zav::CAutoLock view(m_cs);
    // The flag records whether a window was given.
    Record("SetWindowHandle", nullptr, hWnd != nullptr);
    CVideoView::SetWindowHandle(hWnd);
}

void FakeVideoView::SetBackgroundColor(COLORREF colour)
{
    const InCall inCall(*this);
    // Blocks before taking m_cs, so a call waiting here does not hold the view lock.
    MaybeBlock("SetBackgroundColor");
    zav::CAutoLock view(m_cs);
    Record("SetBackgroundColor", nullptr, false);
    FakeLock::Hold hold(m_lock);
    CVideoView::SetBackgroundColor(colour);
}

void FakeVideoView::Notify(const char* op)
{
    const InCall inCall(*this);
    zav::CAutoLock view(m_cs);
    // Recorded under m_cs with no frame.
    Record(op, nullptr, false);
}

void FakeVideoView::OnPaint() { Notify("OnPaint"); }
void FakeVideoView::OnSize() { Notify("OnSize"); }
void FakeVideoView::OnMove() { Notify("OnMove"); }
void FakeVideoView::OnDisplayChange() { Notify("OnDisplayChange"); }
