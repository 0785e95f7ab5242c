/*
 * Runs CMediaQueue end to end over a real CSampleSource generator and a real CQuenda5 player. The
 * test reads every video frame the queue offers, in order, and checks each start time. It then
 * waits for the player's PlayedOut event and checks that the queue has no audio left and that
 * every chunk it sent was both submitted and completed. The source and player are detached from
 * the queue inside a scope before they are stopped and released, and the sink references and
 * module lock count must then be zero.
 */
#include <gtest/gtest.h>

#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "companions/Quenda5.h"
#include "companions/SampleSource.h"
#include "engine/MediaQueue.h"
#include "resources/InterfaceCodes.h"
#include "tests/win/companions/Fakes.h"

namespace {

// The read-ahead queue on the real source and player: every frame arrives
// in order at its time, every chunk reaches the player, and the player says
// when the last one has played.
TEST(QueueWithCompanions, ReadsEveryFrameAndPlaysTheSoundToTheEnd)
{
    zav::CComPtr<ISampleSourceSetup> source;
    ASSERT_HRESULT_SUCCEEDED(
        zav::CreateComObject<CSampleSource>(nullptr, IID_ISampleSourceSetup, reinterpret_cast<void**>(&source)));
    // 25 fps over 400 ms gives 10 frames of 40 ms; the audio comes out as 8 chunks.
    ASSERT_HRESULT_SUCCEEDED(source->UseGenerator(32, 24, 25.0, 400.0, 1)); // 10 frames, 8 chunks
    zav::CComPtr<IQuenda5> player;
    ASSERT_HRESULT_SUCCEEDED(
        zav::CreateComObject<CQuenda5>(nullptr, IID_IQuenda5, reinterpret_cast<void**>(&player)));
    RecordingSink sink{DIID__IQuenda5Events};
    zav::CComPtr<IConnectionPointContainer> container;
    zav::CComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    ASSERT_HRESULT_SUCCEEDED(container.QueryFrom(player, IID_IConnectionPointContainer));
    ASSERT_HRESULT_SUCCEEDED(container->FindConnectionPoint(DIID__IQuenda5Events, &point));
    ASSERT_HRESULT_SUCCEEDED(point->Advise(static_cast<IDispatch*>(&sink), &cookie));

    {
        CMediaQueue queue;
        queue.SetSource(source);
        queue.SetAudioPlayer(player);
        queue.SetState(PlayState::Playing);
        player->Start();
        queue.Start(0.0, 1, 1, 7, 4);

        int frames = 0;
        // WaitVideo(1) turns false once the stream has ended; frame n must start at n × 40 ms.
        while (queue.WaitVideo(1)) {
            const zav::CComPtr<IVideoSample> frame = queue.PeekVideoFrame();
            ASSERT_TRUE(frame);
            double start = -1.0;
            frame->GetStartTime(&start);
            EXPECT_DOUBLE_EQ(frames * 40.0, start);
            queue.PopVideoFrame();
            ++frames;
        }
        EXPECT_EQ(10, frames);

        ASSERT_TRUE(sink.WaitFor(kDispOnPlayedOut, 1));
        EXPECT_TRUE(queue.IsAudioEnded());
        EXPECT_EQ(0, queue.GetAudioCount());
        LONGLONG submitted = -1, completed = -2;
        player->GetSubmittedCount(&submitted);
        player->GetCompletedCount(&completed);
        EXPECT_EQ(8, submitted);
        EXPECT_EQ(submitted, completed);
        // The queue is stopped and detached before it leaves the scope, so it drops its references
        // to the source and player first.
        queue.Stop();
        queue.SetSource(nullptr);
        queue.SetAudioPlayer(nullptr);
    }
    player->Stop();
    point->Unadvise(cookie);
    point.Release();
    container.Release();
    player.Release();
    source.Release();
    EXPECT_EQ(0, sink.Refs());
    EXPECT_EQ(0, zav::CDllModule::Current()->GetLockCount());
}

} // namespace
