// The two reader threads: what they read, when, and what they queue.
#include "tests/win/queue/QueueFixture.h"

#include <numeric>
#include <set>

namespace {

constexpr PlayState kPlaying = PlayState::Playing;
constexpr PlayState kPaused = PlayState::Paused;

std::vector<int> Range(int n)
{
    std::vector<int> v(n);
    std::iota(v.begin(), v.end(), 0);
    return v;
}

TEST_F(QueueTest, PlaysTheWholeMediaInOrderOneSourceCallAtATime)
{
    m_source->SetVideo(30, 0.0, 40.0);
    m_source->SetAudio(20);
    m_player->SetQueuedTime(0.0); // the player always wants more
    m_player->Start();
    m_queue->SetState(kPlaying);
    m_queue->Start(0.0, 1, 1, 7, 4);

    std::vector<int> frames;
    while (m_queue->WaitVideo(1)) {
        const zav::CComPtr<IVideoSample> frame = m_queue->PeekVideoFrame();
        ASSERT_NE(frame, nullptr);
        frames.push_back(static_cast<FakeVideoSample*>(frame.Get())->Index());
        m_queue->PopVideoFrame();
    }
    EXPECT_EQ(frames, Range(30));
    ASSERT_TRUE(Eventually([&] { return m_player->Added().size() == 20; }));
    EXPECT_EQ(m_player->Added(), Range(20));
    // The end is known at the read after the last chunk, which the player
    // may already have by then.
    EXPECT_TRUE(Eventually([&] { return m_queue->IsAudioEnded(); }));
    // The null answer and at most the one read right after it.
    EXPECT_GE(m_source->CountCalls("ReadVideo"), 31);
    EXPECT_LE(m_source->CountCalls("ReadVideo"), 32);
    EXPECT_GE(m_source->CountCalls("ReadAudio"), 21);
    EXPECT_LE(m_source->CountCalls("ReadAudio"), 22);
    for (const auto& call : m_source->Calls()) {
        if (call.name == "ReadAudio")
            EXPECT_EQ(call.nPriority, THREAD_PRIORITY_HIGHEST);
        if (call.name == "ReadVideo")
            EXPECT_EQ(call.nPriority, THREAD_PRIORITY_NORMAL);
    }
    m_queue->Stop();
    m_player->Stop();
}

struct ReadCase
{
    int nFrames;
    std::set<int> refused;
    std::vector<int> queued;
    int nReads;
};

class VideoReadTest : public QueueTest, public ::testing::WithParamInterface<ReadCase>
{
};

// One burst reads the whole short stream: every frame, the null that ends
// it and the one read after it. Objects that are not frames are dropped.
TEST_P(VideoReadTest, QueuesFramesAndDropsObjectsThatAreNotFrames)
{
    const ReadCase& c = GetParam();
    m_source->SetVideo(c.nFrames, 0.0, 40.0);
    for (int i : c.refused)
        m_source->RefuseVideoAt(i);
    m_queue->Start(0.0, 1, 0, 10, 10);

    // Fewer than ten frames: the wait ends with the stream, short.
    EXPECT_FALSE(m_queue->WaitVideo(10));
    EXPECT_EQ(TakeFrameIndices(), c.queued);
    EXPECT_EQ(m_source->CountCalls("ReadVideo"), c.nReads);
}

INSTANTIATE_TEST_SUITE_P(Streams, VideoReadTest,
                         ::testing::Values(ReadCase{0, {}, {}, 2},
                                           ReadCase{3, {}, {0, 1, 2}, 5},
                                           ReadCase{6, {1, 3}, {0, 2, 4, 5}, 8},
                                           ReadCase{2, {0, 1}, {}, 4}));

struct MarkCase
{
    PlayState nState;
    int nHigh;
    int nLow;
    int nSettled; // frames queued, and read, once the reader has nothing to do
};

class VideoMarkTest : public QueueTest, public ::testing::WithParamInterface<MarkCase>
{
};

TEST_P(VideoMarkTest, ReaderFillsToTheMarksOfItsState)
{
    const MarkCase& c = GetParam();
    m_source->SetVideo(50, 0.0, 40.0);
    m_queue->SetState(c.nState);
    m_queue->Start(0.0, 1, 0, c.nHigh, c.nLow);

    EXPECT_TRUE(Eventually([&] { return m_queue->GetVideoCount() == c.nSettled; }));
    ::Sleep(kQuietMs);
    EXPECT_EQ(m_queue->GetVideoCount(), c.nSettled);
    EXPECT_EQ(m_source->CountCalls("ReadVideo"), c.nSettled);
}

INSTANTIATE_TEST_SUITE_P(Marks, VideoMarkTest,
                         ::testing::Values(MarkCase{PlayState::Stopped, 7, 4, 7}, MarkCase{kPlaying, 7, 4, 7},
                                           MarkCase{kPaused, 7, 4, 1}, MarkCase{PlayState::Stopped, 1, 0, 1},
                                           // A low mark above the high one: burst, then one more.
                                           MarkCase{PlayState::Stopped, 3, 6, 7},
                                           // A high mark of 0 or below reads nothing, except paused.
                                           MarkCase{PlayState::Stopped, 0, 0, 0}, MarkCase{kPlaying, -2, -5, 0},
                                           MarkCase{kPaused, 0, 0, 1},
                                           MarkCase{kPaused, -2, -5, 1}));

TEST_F(QueueTest, PausedReaderKeepsOneFrameAndReadsTheNextOnPop)
{
    m_source->SetVideo(50, 0.0, 40.0);
    m_queue->SetState(kPaused);
    m_queue->Start(0.0, 1, 0, 7, 4);
    ASSERT_TRUE(m_queue->WaitVideo(1));

    m_queue->PopVideoFrame();
    ASSERT_TRUE(Eventually([&] { return m_queue->GetVideoCount() == 1; }));
    const zav::CComPtr<IVideoSample> frame = m_queue->PeekVideoFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(static_cast<FakeVideoSample*>(frame.Get())->Index(), 1);
    EXPECT_EQ(m_source->CountCalls("ReadVideo"), 2);
}

TEST_F(QueueTest, AudioIsReadOnlyWhilePlayingAndAtMostTwelveChunksAhead)
{
    m_source->SetAudio(50);
    m_queue->Start(0.0, 0, 1, 7, 4);

    for (PlayState nState : {PlayState::Stopped, kPaused}) {
        m_queue->SetState(nState);
        ::Sleep(kQuietMs);
        EXPECT_EQ(m_source->CountCalls("ReadAudio"), 0) << "state " << static_cast<int>(nState);
    }

    m_queue->SetState(kPlaying);
    EXPECT_TRUE(m_queue->WaitAudio(12));
    // The wait has no clamp: it should block while twelve are queued...
    bool bResult = true;
    TestThread waiter([&] { bResult = m_queue->WaitAudio(13); });
    EXPECT_FALSE(waiter.Join(kQuietMs));
    EXPECT_EQ(m_queue->GetAudioCount(), 12);
    EXPECT_EQ(m_source->CountCalls("ReadAudio"), 12);
    // ...and unblock, empty-handed, when the run ends.
    m_queue->Stop();
    EXPECT_TRUE(waiter.Join(kSoonMs));
    EXPECT_FALSE(bResult);
    EXPECT_TRUE(m_player->Added().empty()) << "handed to a player that is not playing";
}

struct AudioEndCase
{
    bool bPlayerPlaying;
    std::vector<int> added;
    int nLeftQueued;
};

class AudioEndTest : public QueueTest, public ::testing::WithParamInterface<AudioEndCase>
{
};

// The player counts as full, so only the drain at the end of the stream
// hands chunks over; a player that is not playing gets nothing.
TEST_P(AudioEndTest, EndInsideABurstDrainsIntoAPlayingPlayer)
{
    const AudioEndCase& c = GetParam();
    m_source->SetAudio(3);
    m_player->SetQueuedTime(300.0);
    if (c.bPlayerPlaying)
        m_player->Start();
    m_queue->SetState(kPlaying);
    m_queue->Start(0.0, 0, 1, 7, 4);

    ASSERT_TRUE(Eventually([&] { return m_queue->IsAudioEnded(); }));
    EXPECT_TRUE(Eventually([&] { return m_player->Added() == c.added; }));
    ::Sleep(kQuietMs);
    EXPECT_EQ(m_player->Added(), c.added);
    EXPECT_EQ(m_queue->GetAudioCount(), c.nLeftQueued);
    // Three chunks, the null, and the top-up read after it.
    EXPECT_EQ(m_source->CountCalls("ReadAudio"), 5);
    EXPECT_EQ(m_player->AddedWhileStopped(), 0);
    m_queue->Stop();
    m_player->Stop();
}

INSTANTIATE_TEST_SUITE_P(Players, AudioEndTest,
                         ::testing::Values(AudioEndCase{true, {0, 1, 2}, 0},
                                           AudioEndCase{false, {}, 3}));

struct StreamsCase
{
    int bVideo;
    int bAudio;
};

class DisabledStreamTest : public QueueTest, public ::testing::WithParamInterface<StreamsCase>
{
};

TEST_P(DisabledStreamTest, DisabledStreamIsNeitherSoughtNorRead)
{
    const StreamsCase& c = GetParam();
    m_source->SetVideo(50, 0.0, 40.0);
    m_source->SetAudio(50);
    m_queue->SetState(kPlaying);
    m_queue->Start(100.0, c.bVideo, c.bAudio, 7, 4);

    EXPECT_EQ(m_queue->IsAudioEnded(), !c.bAudio);
    if (!c.bVideo)
        EXPECT_FALSE(m_queue->WaitVideo(1));
    // The enabled stream is read before long, on a busy machine too; the
    // disabled one is given time to be read anyway.
    if (c.bVideo)
        EXPECT_TRUE(Eventually([&] { return m_source->CountCalls("ReadVideo") > 0; }));
    if (c.bAudio)
        EXPECT_TRUE(Eventually([&] { return m_source->CountCalls("ReadAudio") > 0; }));
    ::Sleep(kQuietMs);
    EXPECT_EQ(m_source->CountCalls("SeekVideo") > 0, c.bVideo != 0);
    EXPECT_EQ(m_source->CountCalls("ReadVideo") > 0, c.bVideo != 0);
    EXPECT_EQ(m_source->CountCalls("SeekAudio") > 0, c.bAudio != 0);
    EXPECT_EQ(m_source->CountCalls("ReadAudio") > 0, c.bAudio != 0);
    EXPECT_EQ(m_queue->IsAudioEnded(), !c.bAudio);
}

INSTANTIATE_TEST_SUITE_P(Streams, DisabledStreamTest,
                         ::testing::Values(StreamsCase{1, 0}, StreamsCase{0, 1}, StreamsCase{0, 0}));

} // namespace
