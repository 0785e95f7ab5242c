#include "QueueFixture.h"

#include <objbase.h>
#include <process.h>

#include "com/ComPtr.h"

bool WaitUntil(const std::function<bool()>& pred, DWORD dwBoundMs)
{
    const ULONGLONG tEnd = ::GetTickCount64() + dwBoundMs;
    for (;;) {
        if (pred())
            return true;
        if (::GetTickCount64() >= tEnd)
            return false;
        ::Sleep(2);
    }
}

TestThread::TestThread(std::function<void()> body) : m_body(std::move(body))
{
    m_hThread = reinterpret_cast<HANDLE>(::_beginthreadex(nullptr, 0, &Proc, this, 0, nullptr));
    if (!m_hThread)
        ADD_FAILURE() << "no thread";
}

TestThread::~TestThread()
{
    if (m_hThread) {
        ::WaitForSingleObject(m_hThread, INFINITE);
        ::CloseHandle(m_hThread);
    }
}

unsigned __stdcall TestThread::Proc(void* p)
{
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    static_cast<TestThread*>(p)->m_body();
    ::CoUninitialize();
    return 0;
}

bool TestThread::Join(DWORD dwBoundMs)
{
    return m_hThread && ::WaitForSingleObject(m_hThread, dwBoundMs) == WAIT_OBJECT_0;
}

void QueueTest::SetUp()
{
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    m_source = FakeSampleSource::Create(m_live);
    m_player = FakeAudioPlayer::Create();
    MakeQueue();
}

void QueueTest::MakeQueue(DWORD dwReaderStopTimeout)
{
    m_queue.reset();
    m_queue.emplace(dwReaderStopTimeout);
    m_queue->SetSource(m_source);
    m_queue->SetAudioPlayer(m_player);
}

void QueueTest::TearDown()
{
    m_queue.reset();
    EXPECT_EQ(m_source->Overlaps(), 0) << "two source calls at once";
    EXPECT_EQ(m_source->ReadsPastEnd(), 0) << "a stream read twice after its end";
    EXPECT_EQ(m_source->RefCount(), 1u);
    EXPECT_EQ(m_player->RefCount(), 1u);
    m_source->Release();
    m_player->Release();
    EXPECT_EQ(m_live->Alive(), 0) << "samples not released";
    ::CoUninitialize();
}

std::vector<int> QueueTest::TakeFrameIndices()
{
    // Taking the frames out and reading them is the only view of the FIFO.
    std::vector<int> indices;
    for (;;) {
        const zav::CComPtr<IVideoSample> frame = m_queue->PeekVideoFrame();
        if (!frame)
            return indices;
        indices.push_back(static_cast<FakeVideoSample*>(frame.Get())->Index());
        m_queue->PopVideoFrame();
    }
}
