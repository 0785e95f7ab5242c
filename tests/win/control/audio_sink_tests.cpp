/*
 * Tests the event sink the control advises on the fake player: which identities it answers, which
 * DISPIDs it handles, and when the played-out event stops the player. The fixture registers the
 * player before Create, so the control connects its sink while it is made, and SetUp fails unless
 * that sink exists. The tests drive the control's queue directly, setting its state and source,
 * rather than going through the host's interface.
 */
#include <memory>

#include "tests/win/control/ControlFixture.h"
#include "tests/win/fakes/FakeUnknown.h"

namespace {

// A source with no media: every read answers null at once.
class EmptySource final : public CountedFake<ISampleSource>
{
public:
    STDMETHODIMP HasVideoStream(int* p) override { return *p = 0, S_OK; }
    // Audio present but every read null, so a started queue soon reports its audio ended.
    STDMETHODIMP HasAudioStream(int* p) override { return *p = 1, S_OK; }
    STDMETHODIMP GetCapability(int, int, VARIANT_BOOL* p) override { return *p = VARIANT_TRUE, S_OK; }
    STDMETHODIMP SeekVideoStream(int, int, double) override { return S_OK; }
    STDMETHODIMP SeekAudioStream(int, int, double) override { return S_OK; }
    STDMETHODIMP SkipVideoStream(int, int, double) override { return S_OK; }
    STDMETHODIMP ReadVideoSample(int, int, IUnknown** p) override { return *p = nullptr, S_OK; }
    STDMETHODIMP ReadAudioSample(int, int, double, IUnknown** p) override { return *p = nullptr, S_OK; }
    STDMETHODIMP GetVideoStreamFormat(int, IUnknown** p) override { return *p = nullptr, S_OK; }
    STDMETHODIMP GetAudioStreamFormat(int, IUnknown** p) override { return *p = nullptr, S_OK; }
    STDMETHODIMP SetAudioStreamFormat(int, IUnknown*) override { return S_OK; }

private:
    bool Answers(REFIID riid) const override { return IsEqualIID(riid, IID_ISampleSource); }
};

class AudioSinkTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        registration = std::make_unique<ClassRegistration>(CLSID_Quenda5, AnswerWith(player));
        control = Create();
        ASSERT_NE(nullptr, control);
        ASSERT_NE(nullptr, player->Sink());
    }
    void TearDown() override
    {
        if (control)
            EXPECT_EQ(0u, control->Release());
        registration.reset();
        // The control must hold nothing of the player after its last Release; the 1 is the
        // fixture's CComPtr.
        EXPECT_EQ(1u, player->RefCount()) << "the test's own only";
        EXPECT_EQ(0, source.Refs());
        ControlTest::TearDown();
    }

    zav::CComPtr<FakeAudioPlayer> player = NewPlayer(true);
    std::unique_ptr<ClassRegistration> registration;
    EmptySource source;
    ITarvex5* control = nullptr;
};

TEST_F(AudioSinkTest, AnswersItsDispatchIdentityOnly)
{
    IUnknown* a = nullptr;
    IUnknown* b = nullptr;
    ASSERT_EQ(S_OK, player->Sink()->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&a)));
    ASSERT_EQ(S_OK, player->Sink()->QueryInterface(DIID__IQuenda5Events, reinterpret_cast<void**>(&b)));
    EXPECT_EQ(a, b);
    a->Release();
    b->Release();
    // A non-null value, so the test can see QueryInterface clear the out-pointer when it fails.
    void* p = reinterpret_cast<void*>(0xdeadbeefULL);
    EXPECT_EQ(E_NOINTERFACE, player->Sink()->QueryInterface(IID_IConnectionPointContainer, &p));
    EXPECT_EQ(nullptr, p);
    UINT count = 7;
    EXPECT_EQ(E_NOTIMPL, player->Sink()->GetTypeInfoCount(&count));
}

TEST_F(AudioSinkTest, InvokeTableAndEventFourWhileNotPlaying)
{
    for (DISPID id : {kDispOnStarted, kDispOnStopped})
        EXPECT_EQ(S_OK, player->Fire(id)) << id;
    // Only the known DISPIDs answer S_OK; the others, 0 and -1 included, give E_NOTIMPL.
    for (DISPID id : {3, 5, 0, -1})
        EXPECT_EQ(E_NOTIMPL, player->Fire(id)) << id;
    EXPECT_EQ(S_OK, player->Fire(kDispOnPlayedOut)); // stopped: nothing happens
    EXPECT_EQ(0, player->Stops());
}

TEST_F(AudioSinkTest, EventFourStopsThePlayerOnlyOnceTheSoundHasEnded)
{
    CTarvex5* impl = Impl(control);
    CMediaQueue& queue = ControlTestAccess::Queue(*impl);
    queue.SetState(PlayState::Playing);
    EXPECT_EQ(S_OK, player->Fire(kDispOnPlayedOut));
    // With no source set, a Playing state alone does not stop the player.
    EXPECT_EQ(0, player->Stops()) << "the source still has audio";

    queue.SetSource(&source);
    queue.Start(0.0, FALSE, TRUE, 7, 4);
    ASSERT_TRUE(Eventually([&] { return queue.IsAudioEnded(); }));
    EXPECT_EQ(S_OK, player->Fire(kDispOnPlayedOut));
    EXPECT_EQ(S_OK, player->Fire(kDispOnPlayedOut));
    // Each event while Playing with the audio ended stops the player again: two events, two stops.
    EXPECT_EQ(2, player->Stops());
    queue.Stop();
    // Once the queue is stopped and set Paused, the event stops nothing more.
    queue.SetState(PlayState::Paused);
    EXPECT_EQ(S_OK, player->Fire(kDispOnPlayedOut));
    EXPECT_EQ(2, player->Stops());
    queue.SetState(PlayState::Stopped);
    // The source is detached so the queue holds none of it when TearDown checks its count.
    queue.SetSource(nullptr);
}

// A player that keeps calling its sink after the control went away reaches
// nothing.
TEST_F(AudioSinkTest, PlayerEventAfterReleaseReachesNoControl)
{
    IDispatch* kept = player->Sink();
    kept->AddRef();
    EXPECT_EQ(0u, control->Release());
    control = nullptr;
    // Invoked with DISPID 4 after the control is gone, the kept sink still answers S_OK, and no
    // Stop reaches the player.
    EXPECT_EQ(S_OK, kept->Invoke(4, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(0, player->Stops());
    // 0 shows the test's AddRef was the last reference to the sink.
    EXPECT_EQ(0u, kept->Release());
}

} // namespace
