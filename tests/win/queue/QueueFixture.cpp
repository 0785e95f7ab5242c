/*
 * SetUp builds the fakes and a queue holding both. TearDown destroys the queue first, then expects
 * each fake to be back at the fixture's single reference and every sample to be released.
 */
#include "tests/win/queue/QueueFixture.h"

#include "com/ComPtr.h"

void QueueTest::SetUp()
{
    m_source = FakeSampleSource::Create(m_live);
    m_player = FakeAudioPlayer::Create();
    MakeQueue();
}

void QueueTest::MakeQueue(DWORD dwReaderStopTimeout)
{
    // The old queue goes before the new one takes the same source and player.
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
}

std::vector<int> QueueTest::TakeFrameIndices()
{
    // Taking the frames out and reading them is the only view of the FIFO.
    std::vector<int> indices;
    for (;;) {
        // The index is read before the pop, and the loop stops at the first null peek.
        const zav::CComPtr<IVideoSample> frame = m_queue->PeekVideoFrame();
        if (!frame)
            return indices;
        indices.push_back(static_cast<FakeVideoSample*>(frame.Get())->Index());
        m_queue->PopVideoFrame();
    }
}
