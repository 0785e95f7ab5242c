// Random command sequences from two host threads against companions that
// end early, answer null or refuse an interface: no crash, no hang, the
// state left consistent and every reference back.
#include <cmath>
#include <limits>
#include <random>

#include "tests/win/control/PlaybackFixture.h"
#include "tests/win/fakes/FakeAudioChunk.h"
#include "tests/win/support/TestThread.h"

namespace {

constexpr int kSequences = 40;
constexpr int kCommandsPerThread = 8;
constexpr DWORD kSequenceBoundMs = 60000;

const double kOddTimes[] = {-5.0, 0.0, 30.0, 50.0, 123.4, 1e9, std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity()};

// A host thread's commands, drawn from its own seed.
void RunCommands(ITarvex5* control, unsigned seed)
{
    std::mt19937 rng(seed);
    for (int i = 0; i < kCommandsPerThread; ++i) {
        switch (rng() % 7) {
        case 0: control->StartPlay(VARIANT_FALSE); break;
        case 1: control->StartPlay(VARIANT_TRUE); break;
        case 2: control->PausePlay(); break;
        case 3: control->StopPlay(); break;
        case 4: control->Seek(kOddTimes[rng() % std::size(kOddTimes)]); break;
        case 5: control->PrevFrame(); break;
        case 6: control->NextFrame(); break;
        }
        Sleep(rng() % 20);
    }
}

class RandomTest : public PlaybackTest, public ::testing::WithParamInterface<unsigned>
{
protected:
    // A new source for the next sequence, set while no command runs.
    void NewSource(std::mt19937& rng)
    {
        FakeSampleSource* next = FakeSampleSource::Create(live);
        next->SetVideo(static_cast<int>(rng() % 20), 0.0, 10.0 + rng() % 40);
        next->SetAudio(static_cast<int>(rng() % 10));
        if (rng() % 4 == 0)
            next->RefuseVideoAt(static_cast<int>(rng() % 5));
        next->SetSeekable(rng() % 3 != 0);
        IUnknown* videoFormat = nullptr;
        switch (rng() % 3) {
        case 0: break; // none: the run has no video
        case 1: videoFormat = FakeVideoFormat::WithRate(rng() % 2 ? 25.0 : std::nan(""), live); break;
        case 2: videoFormat = FakeAudioChunk::Create(0, live); break; // refuses IVideoFormat
        }
        IUnknown* audioFormat = rng() % 3 ? FakeAudioFormat::Create(live) : nullptr;
        next->SetFormats(videoFormat, audioFormat);
        if (videoFormat)
            videoFormat->Release();
        if (audioFormat)
            audioFormat->Release();
        view->SetValid(rng() % 5 != 0);
        ControlTestAccess::SetSource(*Impl(control), next);
        EXPECT_EQ(1u, source->RefCount()) << "the previous source was let go";
        source->Release();
        source = next;
    }
};

TEST_P(RandomTest, TwoHostThreads)
{
    std::mt19937 rng(GetParam());
    for (int sequence = 0; sequence < kSequences; ++sequence) {
        NewSource(rng);
        const unsigned firstSeed = static_cast<unsigned>(rng());
        const unsigned secondSeed = static_cast<unsigned>(rng());
        TestThread first([&] { RunCommands(control, firstSeed); });
        TestThread second([&] { RunCommands(control, secondSeed); });
        for (TestThread* t : {&first, &second})
            ASSERT_TRUE(t->Join(kSequenceBoundMs)) << "hang in sequence " << sequence << " of seed " << GetParam();
        ASSERT_EQ(S_OK, control->StopPlay());
        ASSERT_EQ(PlayState::Stopped, State()) << "sequence " << sequence;
        ASSERT_EQ(0.0, Time()) << "sequence " << sequence;
    }
    // The last change posted is the final stop's.
    Sleep(300);
    const std::vector<DISPID> events = Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(kDispOnChangeState, events.back());
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomTest, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u));

} // namespace
