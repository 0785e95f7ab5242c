// Queue runs: restart, stop, source replacement, and a source that blocks.
#include "tests/win/queue/QueueFixture.h"

#include "tests/win/fakes/FakeAudioChunk.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr PlayState kPlaying = PlayState::Playing;
constexpr PlayState kPaused = PlayState::Paused;

TEST_F(QueueTest, RestartEndsTheOldRunAndSeeksAgain)
{
    m_source->SetVideo(100, 0.0, 40.0);
    m_queue->Start(0.0, 1, 0, 7, 4);
    ASSERT_TRUE(m_queue->WaitVideo(7));

    m_queue->Start(400.0, 1, 0, 3, 2);
    const auto calls = m_source->Calls();
    const auto seek = std::find_if(calls.rbegin(), calls.rend(),
                                   [](const auto& call) { return call.name == "SeekVideo"; });
    ASSERT_NE(seek, calls.rend());
    EXPECT_EQ(seek->ms, 400.0);
    // Nothing of the old run is queued in the new one: the frames start at
    // the new position and the new high mark holds.
    ASSERT_TRUE(m_queue->WaitVideo(3));
    ::Sleep(kQuietMs);
    EXPECT_EQ(m_queue->GetVideoCount(), 3);
    const zav::CComPtr<IVideoSample> head = m_queue->PeekVideoFrame();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(static_cast<FakeVideoSample*>(head.Get())->Index(), 10);
}

TEST_F(QueueTest, StopKeepsTheStateAndResetsTheEndOfStreams)
{
    m_source->SetVideo(2, 0.0, 40.0);
    m_queue->SetState(kPaused);
    m_queue->Start(0.0, 1, 0, 7, 4);
    EXPECT_TRUE(m_queue->IsAudioEnded());
    ASSERT_TRUE(m_queue->WaitVideo(1));

    m_queue->Stop();
    EXPECT_EQ(m_queue->GetState(), kPaused);
    EXPECT_FALSE(m_queue->IsAudioEnded());
    EXPECT_EQ(m_queue->GetVideoCount(), 0);
    EXPECT_FALSE(m_queue->WaitVideo(1));
    EXPECT_FALSE(m_queue->WaitAudio(1));
    EXPECT_EQ(m_live->Alive(), 0);
    m_queue->Stop(); // a second stop does nothing
}

// A stop request in the middle of a burst: the frame just read is dropped,
// the top-up read is still made, and the reader empties its FIFO as it ends.
TEST_F(QueueTest, StopDuringABurstDropsWhatWasReadAndEmptiesTheFifo)
{
    m_source->SetVideo(100, 0.0, 40.0);
    m_source->BlockReads(FakeSampleSource::Stream::Video);
    m_queue->Start(0.0, 1, 0, 10, 10);
    ASSERT_TRUE(m_source->WaitBlocked(kSoonMs));

    TestThread stopper([&] { m_queue->Stop(); });
    // A stop under way ends the wait: this is the sign that it was asked.
    EXPECT_FALSE(m_queue->WaitVideo(1));
    EXPECT_FALSE(stopper.Join(kQuietMs)) << "Stop should wait for the reader";
    m_source->Unblock();
    ASSERT_TRUE(stopper.Join(kSoonMs));

    EXPECT_EQ(m_source->CountCalls("ReadVideo"), 2);
    EXPECT_EQ(m_queue->GetVideoCount(), 0);
    EXPECT_EQ(m_live->Alive(), 0);
}

// A paused seek waits for the source behind a reader when a stop is asked:
// the reader hands the source on while the stop joins it, and the seek must
// not move the source of a run that is ending.
TEST_F(QueueTest, ASeekWaitingForTheSourceSeeksNothingOnceAStopIsAsked)
{
    m_source->SetVideo(100, 0.0, 40.0);
    m_source->BlockReads(FakeSampleSource::Stream::Video);
    m_queue->SetState(kPaused);
    m_queue->Start(0.0, 1, 0, 1, 0);
    ASSERT_TRUE(m_source->WaitBlocked(kSoonMs));
    const int nSeeks = m_source->CountCalls("SeekVideo");

    TestThread seeker([&] { m_queue->SeekVideo(400.0); });
    EXPECT_FALSE(seeker.Join(kQuietMs)) << "the seek should wait for the reader";
    TestThread stopper([&] { m_queue->Stop(); });
    // A stop under way ends the wait: this is the sign that it was asked.
    EXPECT_FALSE(m_queue->WaitVideo(1));
    EXPECT_FALSE(stopper.Join(kQuietMs)) << "Stop should wait for the reader";
    m_source->Unblock();
    ASSERT_TRUE(stopper.Join(kSoonMs));
    ASSERT_TRUE(seeker.Join(kSoonMs));

    EXPECT_EQ(m_source->CountCalls("SeekVideo"), nSeeks) << "the seek reached the source after the stop was asked";
    EXPECT_EQ(m_queue->GetVideoCount(), 0);
}

TEST_F(QueueTest, WaitsEndOnTheCallersAbortFlagAndOnStop)
{
    m_source->SetVideo(100, 0.0, 40.0);
    m_source->SetAudio(100);
    // Whichever reader comes first blocks in the source, and holds the other
    // one off: nothing is queued.
    m_source->BlockReads(FakeSampleSource::Stream::Video);
    m_source->BlockReads(FakeSampleSource::Stream::Audio);
    m_queue->SetState(kPlaying);
    m_queue->Start(0.0, 1, 1, 7, 4);
    ASSERT_TRUE(m_source->WaitBlocked(kSoonMs));

    std::atomic<bool> bAbort{false};
    bool bVideo = true;
    bool bAudio = true;
    TestThread videoWaiter([&] { bVideo = m_queue->WaitVideo(1, &bAbort); });
    TestThread audioWaiter([&] { bAudio = m_queue->WaitAudio(1); });
    EXPECT_FALSE(videoWaiter.Join(kQuietMs));
    EXPECT_FALSE(audioWaiter.Join(0));
    bAbort.store(true);
    ASSERT_TRUE(videoWaiter.Join(kSoonMs));
    EXPECT_FALSE(bVideo);

    TestThread stopper([&] { m_queue->Stop(); });
    ASSERT_TRUE(audioWaiter.Join(kSoonMs)) << "a wait should end when a stop is asked";
    EXPECT_FALSE(bAudio);
    m_source->Unblock();
    ASSERT_TRUE(stopper.Join(kSoonMs));
}

TEST_F(QueueTest, SetSourceStopsTheRunAndNullLeavesTheQueueWithoutSource)
{
    m_source->SetVideo(100, 0.0, 40.0);
    m_queue->Start(0.0, 1, 0, 7, 4);
    ASSERT_TRUE(m_queue->WaitVideo(7));

    m_queue->SetSource(nullptr);
    EXPECT_EQ(m_queue->GetVideoCount(), 0);
    EXPECT_EQ(m_live->Alive(), 0);
    EXPECT_EQ(m_source->RefCount(), 1u);
    const int nCalls = static_cast<int>(m_source->Calls().size());

    // A run without a source has nothing to read: its waits end at once.
    m_queue->SetState(kPlaying);
    m_queue->Start(0.0, 1, 1, 7, 4);
    EXPECT_FALSE(m_queue->WaitVideo(1));
    EXPECT_FALSE(m_queue->WaitAudio(1));
    EXPECT_EQ(static_cast<int>(m_source->Calls().size()), nCalls);

    // An object that is not a source counts as none.
    FakeAudioChunk* notASource = FakeAudioChunk::Create(0);
    m_queue->SetSource(notASource);
    notASource->Release();
    m_queue->Start(0.0, 1, 0, 7, 4);
    EXPECT_FALSE(m_queue->WaitVideo(1));

    m_queue->SetSource(m_source);
    m_queue->Start(0.0, 1, 0, 7, 4);
    EXPECT_TRUE(m_queue->WaitVideo(7));
}

// Starts are ordered by tickets: a start whose ticket a later one, or a
// stop, made stale starts nothing, not even a seek; and a stop does not wait
// for a start stuck in the source's seek, which then starts nothing either.
TEST_F(QueueTest, AStartOvertakenByALaterTicketOrAStopStartsNothing)
{
    m_source->SetVideo(100, 0.0, 40.0);
    m_source->SetAudio(100);
    const unsigned stale = m_queue->TakeTicket();
    m_queue->TakeTicket();
    EXPECT_EQ(S_FALSE, m_queue->Start(0.0, 1, 1, 7, 4, stale));
    EXPECT_TRUE(m_source->Calls().empty());
    EXPECT_FALSE(m_queue->WaitVideo(1));

    m_source->BlockCalls("SeekVideo");
    HRESULT hr = E_FAIL;
    TestThread starter([&] { hr = m_queue->Start(0.0, 1, 1, 7, 4); });
    ASSERT_TRUE(m_source->WaitBlocked(kSoonMs));
    TestThread stopper([&] { m_queue->Stop(); });
    EXPECT_TRUE(stopper.Join(kSoonMs)) << "Stop waited for the start's seek";
    m_source->Unblock();
    ASSERT_TRUE(starter.Join(kSoonMs));
    EXPECT_EQ(S_FALSE, hr);
    ::Sleep(kQuietMs);
    EXPECT_EQ(0, m_source->CountCalls("SeekAudio")) << "the stopped start went on to seek the audio";
    EXPECT_EQ(0, m_source->CountCalls("ReadVideo")) << "a reader of the stopped start";
    EXPECT_FALSE(m_queue->WaitVideo(1));
}

// One reader stuck in a read, the other waiting for the source behind it:
// Stop abandons the stuck one after the bound and ends the waiting one at
// once, rather than giving it a bound of its own.
TEST_F(QueueTest, StopSpendsTheBoundOnlyOnTheReaderStuckInTheSource)
{
    constexpr DWORD kBoundMs = 4000;
    MakeQueue(kBoundMs);
    m_source->SetVideo(100, 0.0, 40.0);
    m_source->SetAudio(100);
    m_player->Start();
    m_queue->SetState(kPlaying);
    m_source->BlockReads(FakeSampleSource::Stream::Video);
    m_queue->Start(0.0, 1, 1, 7, 4);
    ASSERT_TRUE(m_source->WaitBlocked(kSoonMs));
    const int audioReads = m_source->CountCalls("ReadAudio");
    ::Sleep(kQuietMs); // the audio reader's next cycle waits for the source

    TestThread stopper([&] { m_queue->Stop(); });
    // Two bounds would mean the waiting reader was given one too.
    EXPECT_TRUE(stopper.Join(kBoundMs + kBoundMs * 7 / 8)) << "Stop waited for the reader behind the stuck one";
    m_source->Unblock();
    ASSERT_TRUE(stopper.Join());
    // The abandoned reader holds the source until its read returns.
    EXPECT_TRUE(Eventually([&] { return m_source->RefCount() == 1u; }));
    EXPECT_EQ(audioReads, m_source->CountCalls("ReadAudio")) << "the waiting reader read after the stop";
}

// A source stuck in a read past the stop bound: Stop gives up on the reader
// and returns; the reader, once the read comes back, must not touch the
// queue, which is gone by then. The queue lives in a buffer that is filled
// with a pattern after its destruction; the pattern must survive.
TEST_F(QueueTest, StopAbandonsAStuckReaderThatThenTouchesNothing)
{
    m_queue.reset();
    alignas(CMediaQueue) unsigned char storage[sizeof(CMediaQueue)];
    CMediaQueue* queue = new (storage) CMediaQueue(300);
    queue->SetSource(m_source);
    queue->SetAudioPlayer(m_player);
    m_source->SetVideo(100, 0.0, 40.0);
    m_source->SetAudio(100);
    m_player->Start();
    queue->SetState(kPlaying);
    m_source->BlockReads(FakeSampleSource::Stream::Video);
    queue->Start(0.0, 1, 1, 7, 4);
    ASSERT_TRUE(m_source->WaitBlocked(kSoonMs));

    TestThread stopper([&] { queue->Stop(); });
    ASSERT_TRUE(stopper.Join(kSoonMs)) << "Stop should return after its bound";
    EXPECT_EQ(queue->GetVideoCount(), 0);
    EXPECT_EQ(queue->GetAudioCount(), 0);
    const size_t nCalls = m_source->Calls().size();

    // The queue gave up the stuck source: a new run does not call it.
    queue->Start(0.0, 1, 1, 7, 4);
    EXPECT_FALSE(queue->WaitVideo(1));
    queue->Stop();

    queue->~CMediaQueue();
    std::memset(storage, 0xA5, sizeof storage);
    m_source->Unblock();
    // The readers hold the source until they end.
    EXPECT_TRUE(Eventually([&] { return m_source->RefCount() == 1u; }));
    EXPECT_TRUE(std::all_of(std::begin(storage), std::end(storage),
                            [](unsigned char b) { return b == 0xA5; }));
    EXPECT_EQ(m_source->Calls().size(), nCalls) << "a late reader called the source again";
    m_player->Stop();
    EXPECT_EQ(m_live->Alive(), 0);
    MakeQueue();
}

} // namespace
