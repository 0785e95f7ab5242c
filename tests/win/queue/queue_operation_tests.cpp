// What consumers call: skips, waits, feeding the player, seeks.
#include "tests/win/queue/QueueFixture.h"

#include <cmath>
#include <limits>
#include <numeric>
#include <optional>

namespace {

constexpr PlayState kPlaying = PlayState::Playing;

// Half-open: Range(1, 5) is 1, 2, 3, 4, and it is empty when nFrom >= nTo.
std::vector<int> Range(int nFrom, int nTo)
{
    std::vector<int> v;
    for (int i = nFrom; i < nTo; ++i)
        v.push_back(i);
    return v;
}

struct SkipCase
{
    int nFrames; // 40 ms each, from 0
    double dSkip;
    std::vector<int> left;
    // dHeadStart and dHeadDuration are checked only when left is not empty; sourceSkip is the
    // amount the source is asked to skip, none when it is not called.
    double dHeadStart;
    double dHeadDuration;
    std::optional<double> sourceSkip;
};

class SkipVideoTest : public QueueTest, public ::testing::WithParamInterface<SkipCase>
{
};

TEST_P(SkipVideoTest, DropsWholeFramesCutsTheNextAndPassesTheRestOn)
{
    const SkipCase& c = GetParam();
    m_source->SetVideo(c.nFrames, 0.0, 40.0);
    // Starts at 0 with video on, audio off, and high and low marks of 10.
    m_queue->Start(0.0, 1, 0, 10, 10);
    ASSERT_FALSE(m_queue->WaitVideo(10)); // the whole short stream is queued

    m_queue->SkipVideo(c.dSkip);
    if (!c.left.empty()) {
        const zav::CComPtr<IVideoSample> head = m_queue->PeekVideoFrame();
        ASSERT_NE(head, nullptr);
        auto* fake = static_cast<FakeVideoSample*>(head.Get());
        EXPECT_DOUBLE_EQ(fake->Start(), c.dHeadStart);
        EXPECT_DOUBLE_EQ(fake->Duration(), c.dHeadDuration);
    }
    EXPECT_EQ(TakeFrameIndices(), c.left);
    const auto calls = m_source->Calls();
    std::optional<double> skipped;
    // Keeps the amount of the last SkipVideo call; the count check below makes sure there was only
    // one.
    for (const auto& call : calls)
        if (call.name == "SkipVideo")
            skipped = call.ms;
    EXPECT_EQ(m_source->CountCalls("SkipVideo"), c.sourceSkip ? 1 : 0);
    EXPECT_EQ(skipped, c.sourceSkip);
}

// Five frames cover 0 to 200 ms. Skipping 100 drops frames 0 and 1 and cuts frame 2 (80 to 120) to
// start 100 with duration 20; skipping 200 drops frames 0 to 3 and leaves frame 4 at 200 with 0
// ms; skipping 250 drops all 200 ms and passes 50 to the source.
INSTANTIATE_TEST_SUITE_P(
    Amounts, SkipVideoTest,
    ::testing::Values(SkipCase{5, 100.0, {2, 3, 4}, 100.0, 20.0, std::nullopt},
                      // Exactly the head's duration: it stays, with nothing left of it.
                      SkipCase{5, 40.0, {0, 1, 2, 3, 4}, 40.0, 0.0, std::nullopt},
                      SkipCase{5, 0.0, {0, 1, 2, 3, 4}, 0.0, 40.0, std::nullopt},
                      SkipCase{5, 200.0, {4}, 200.0, 0.0, std::nullopt},
                      // Past the end: what the frames do not cover goes to the source.
                      SkipCase{5, 250.0, {}, 0.0, 0.0, 50.0},
                      SkipCase{0, 30.0, {}, 0.0, 0.0, 30.0}));

struct WaitCase
{
    int nHigh;
    int nLow;
    int nFrames;
    int nWanted;
    bool bResult;
};

class WaitVideoTest : public QueueTest, public ::testing::WithParamInterface<WaitCase>
{
};

TEST_P(WaitVideoTest, WantsNoMoreThanTheHighMark)
{
    const WaitCase& c = GetParam();
    m_source->SetVideo(c.nFrames, 0.0, 40.0);
    m_queue->Start(0.0, 1, 0, c.nHigh, c.nLow);
    EXPECT_EQ(m_queue->WaitVideo(c.nWanted), c.bResult);
}

// The count wanted is clamped to the high mark: with high 1, wanting 4 needs only 1 frame; wanting
// 100 with high 7 needs 7 of the 10 frames; 0 and -3 still give true.
INSTANTIATE_TEST_SUITE_P(Clamp, WaitVideoTest,
                         ::testing::Values(WaitCase{1, 0, 10, 4, true}, WaitCase{7, 4, 10, 7, true},
                                           WaitCase{7, 4, 10, 100, true},
                                           WaitCase{7, 4, 10, 0, true},
                                           WaitCase{7, 4, 10, -3, true},
                                           // The stream ends short of what is wanted.
                                           WaitCase{7, 4, 2, 4, false}, WaitCase{7, 4, 2, 2, true},
                                           WaitCase{7, 4, 0, 1, false},
                                           // High mark 0: nothing is wanted, nothing read.
                                           WaitCase{0, 0, 10, 4, true}));

struct FeedCase
{
    bool bPlaying;
    std::optional<double> queuedTime; // none: 50 ms a chunk handed over
    bool bDrain;
    int nHanded;
};

class FeedAudioTest : public QueueTest, public ::testing::WithParamInterface<FeedCase>
{
protected:
    // Eight chunks queued by a run whose audio has ended, so the reader
    // neither reads nor feeds any more.
    void QueueEightChunks()
    {
        m_source->SetAudio(8);
        m_queue->SetState(kPlaying);
        // Audio only, marks 7 and 4; the test then expects all eight chunks queued, above the high
        // mark.
        m_queue->Start(0.0, 0, 1, 7, 4);
        ASSERT_TRUE(Eventually([&] { return m_queue->IsAudioEnded(); }));
        ASSERT_EQ(m_queue->GetAudioCount(), 8);
    }
};

TEST_P(FeedAudioTest, TopsThePlayerUpTo300MsOrDrains)
{
    const FeedCase& c = GetParam();
    QueueEightChunks();
    if (c.bPlaying)
        m_player->Start();
    m_player->SetQueuedTime(c.queuedTime);

    m_queue->FeedAudio(c.bDrain);
    EXPECT_EQ(m_player->Added(), Range(0, c.nHanded));
    EXPECT_EQ(m_queue->GetAudioCount(), 8 - c.nHanded);
    m_player->Stop();
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// With no fixed queued time each chunk adds 50 ms, so six chunks reach 300 and feeding stops; a
// fixed 299 never reaches 300, so all eight go; 300 or NaN gives none unless draining; draining
// hands over all eight only to a playing player.
INSTANTIATE_TEST_SUITE_P(
    Players, FeedAudioTest,
    ::testing::Values(FeedCase{true, std::nullopt, false, 6}, FeedCase{true, 300.0, false, 0},
                      FeedCase{true, 299.0, false, 8}, FeedCase{true, kNaN, false, 0},
                      FeedCase{true, kNaN, true, 8}, FeedCase{true, 1000.0, true, 8},
                      FeedCase{false, std::nullopt, true, 0},
                      FeedCase{false, std::nullopt, false, 0}));

TEST_F(FeedAudioTest, TopsUpAgainAsThePlayerPlaysAndFeedsOneOnRequest)
{
    QueueEightChunks();
    {
        CMediaQueue::CAudioHold hold(*m_queue);
        // Under the hold, FeedAudioOnce hands over at most one chunk, and only to a playing
        // player.
        m_queue->FeedAudioOnce(hold);
        EXPECT_TRUE(m_player->Added().empty()) << "not playing yet";
        m_player->Start();
        m_queue->FeedAudioOnce(hold);
        EXPECT_EQ(m_player->Added(), Range(0, 1));
    }
    // The hold has ended with the block; chunk 0 already counts 50 ms, so topping up to 300 adds
    // chunks 1 to 5.
    m_queue->FeedAudio(false);
    EXPECT_EQ(m_player->Added(), Range(0, 6));
    // Consuming 100 ms frees room for two more chunks, which reaches the end of the eight.
    m_player->Consume(100.0);
    m_queue->FeedAudio(false);
    EXPECT_EQ(m_player->Added(), Range(0, 8));
    m_player->Stop();
}

struct SeekCase
{
    // bVideo is passed to Start as the video flag; bVideoSought and bAudioSought say whether this
    // seek reaches the source for each stream.
    bool bVideoOnly; // SeekVideo, else Seek
    int bVideo;
    bool bVideoSought;
    bool bAudioSought;
};

class SeekTest : public QueueTest, public ::testing::WithParamInterface<SeekCase>
{
};

TEST_P(SeekTest, EmptiesBothFifosAndReadsEndedStreamsAgain)
{
    const SeekCase& c = GetParam();
    m_source->SetVideo(5, 0.0, 40.0);
    m_source->SetAudio(3);
    m_queue->SetState(kPlaying);
    m_queue->Start(0.0, c.bVideo, 1, 10, 10);
    ASSERT_FALSE(m_queue->WaitVideo(10));
    ASSERT_TRUE(Eventually([&] { return m_queue->IsAudioEnded(); }));
    ASSERT_EQ(m_queue->GetAudioCount(), 3);
    m_queue->SetState(PlayState::Stopped); // the audio FIFO stays as the seek leaves it
    // Counted before the seek, so the seeks that Start made are left out.
    const int nVideoSeeks = m_source->CountCalls("SeekVideo");
    const int nAudioSeeks = m_source->CountCalls("SeekAudio");

    if (c.bVideoOnly)
        m_queue->SeekVideo(40.0);
    else
        m_queue->Seek(40.0);
    EXPECT_EQ(m_queue->GetAudioCount(), 0);
    EXPECT_FALSE(m_queue->IsAudioEnded());
    EXPECT_EQ(m_source->CountCalls("SeekVideo") - nVideoSeeks, c.bVideoSought ? 1 : 0);
    EXPECT_EQ(m_source->CountCalls("SeekAudio") - nAudioSeeks, c.bAudioSought ? 1 : 0);
    if (c.bVideo) {
        EXPECT_FALSE(m_queue->WaitVideo(10));
        // After the seek to 40 ms the FIFO holds frames 1 to 4; frame 0 (0 to 40 ms) is not read
        // again.
        EXPECT_EQ(TakeFrameIndices(), Range(1, 5));
    }
}

// Audio is on in every case. Seek seeks each enabled stream; SeekVideo seeks only the video, yet
// it still empties the audio FIFO.
INSTANTIATE_TEST_SUITE_P(Seeks, SeekTest,
                         ::testing::Values(SeekCase{false, 1, true, true},
                                           SeekCase{true, 1, true, false},
                                           SeekCase{false, 0, false, true},
                                           // SeekVideo seeks the video even when it is off.
                                           SeekCase{true, 0, true, false}));

TEST_F(QueueTest, OperationsOnAQueueNotRunningFindNothing)
{
    // The player plays, so FeedAudio(true) would hand over anything it found.
    m_player->Start();
    EXPECT_EQ(m_queue->PeekVideoFrame(), nullptr);
    m_queue->PopVideoFrame();
    EXPECT_EQ(m_queue->PopAudioSample(false), nullptr);
    EXPECT_EQ(m_queue->PopAudioSample(true), nullptr);
    EXPECT_FALSE(m_queue->WaitVideo(1));
    EXPECT_FALSE(m_queue->WaitAudio(0));
    EXPECT_FALSE(m_queue->IsAudioEnded());
    m_queue->FeedAudio(true);
    EXPECT_TRUE(m_player->Added().empty());
    // Neither seek reaches the source while the queue has not been started.
    m_queue->Seek(100.0);
    m_queue->SeekVideo(100.0);
    EXPECT_TRUE(m_source->Calls().empty());
    // The skip does not look at the run: the source skips it all.
    m_queue->SkipVideo(30.0);
    EXPECT_EQ(m_source->CountCalls("SkipVideo"), 1);
    // The state can be set and read back without a run.
    m_queue->SetState(PlayState::Paused);
    EXPECT_EQ(m_queue->GetState(), PlayState::Paused);
    m_player->Stop();
}

} // namespace
