#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "resources/InterfaceCodes.h"
#include "tests/win/support/ScopedApartment.h"
#include "tests/win/views/FakeDDraw.h"
#include "tests/win/views/ViewTestKit.h"
#include "views/DDVideo.h"

// What the tests read of a view's inner state, where the screen cannot tell.
struct DDVideoTestAccess
{
    static CFrameImage* SourceImage(CDDVideo* v) { return v->m_pSrcImage.get(); }
    static bool SourceHolds(CDDVideo* v) { return v->m_bSrcImageHolds; }
    static bool DisplayHolds(CDDVideo* v) { return v->m_bDstImageHolds; }
    static HBRUSH Brush(CDDVideo* v) { return v->m_brush.Get(); }
    static RECT Picture(CDDVideo* v) { return {v->m_nDstX, v->m_nDstY, v->m_nDstX + v->m_nDstWidth, v->m_nDstY + v->m_nDstHeight}; }
    static IDirectDrawSurface* Offscreen(CDDVideo* v) { return v->m_screen.Offscreen(); }
};

// One view with fake companions (a pass-through transform), in this
// thread's apartment. Every reference the view takes is back when it ends.
template <class TView>
class ViewFixtureOf : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_HRESULT_SUCCEEDED(m_apartment.Result());
        imaging::InitImaging();
        m_components = std::make_unique<FakeComponents>();
    }
    void TearDown() override
    {
        DeleteView();
        m_window.reset();
        EXPECT_EQ(m_components->Live()->Alive(), 0) << "a fake object was not released";
        m_components.reset();
    }

    void MakeView(FormatValues format = {})
    {
        m_components->m_initialFormat = format;
        m_view = new TView;
    }
    void DeleteView()
    {
        if (m_window)
            m_window->SetView(nullptr);
        if (m_view)
            m_view->Release();
        m_view = nullptr;
    }
    // A shown host window of that size with the view on it, opened.
    bool OpenOn(int x, int y, int width, int height, COLORREF background,
                TestWindow::Kind kind = TestWindow::Kind::Popup)
    {
        m_window = std::make_unique<TestWindow>(x, y, width, height, kind);
        m_view->SetWindowHandle(m_window->Handle());
        m_view->SetBackgroundColor(background);
        m_window->SetView(m_view);
        const BOOL opened = m_view->Open();
        InvalidateRect(m_window->Handle(), nullptr, FALSE);
        Pump();
        return opened != FALSE;
    }
    // Sends a frame made here and lets go of the test's reference.
    template <class TFrame>
    void Send(TFrame* frame, bool present)
    {
        m_view->SendData(static_cast<IVideoSample*>(frame), present);
        frame->Release();
    }
    uint32_t At(int x, int y) const { return WindowPixel(*m_window, x, y); }
    std::shared_ptr<FakeLiveCount> Live() const { return m_components->Live(); }

    ScopedApartment m_apartment;
    std::unique_ptr<FakeComponents> m_components;
    std::unique_ptr<TestWindow> m_window;
    TView* m_view = nullptr;
};

// The YUV view's fixture.
using ViewFixture = ViewFixtureOf<CDDVideo>;

// A view fixture whose DirectDraw is a FakeDirectDraw; at the end the view
// must have let go of every DirectDraw object it took.
template <class TFixture>
class FakeDirectDrawFixture : public TFixture
{
protected:
    void SetUp() override
    {
        TFixture::SetUp();
        m_install = std::make_unique<FakeDirectDrawInstall>(this->Live());
        ASSERT_TRUE(m_install->Found());
        m_pDirectDraw = m_install->Get();
    }
    void TearDown() override
    {
        this->DeleteView();
        m_install.reset();
        TFixture::TearDown();
    }

    std::unique_ptr<FakeDirectDrawInstall> m_install;
    FakeDirectDraw* m_pDirectDraw = nullptr; // the install's
};

// Where a view asks its transform for an output format: at Open, or (the
// RGB view) at a frame whose size differs from the picture's.
enum class RefusalPath { Open, NewFrameSize };

// What that open is refused: the output format, by the transform, or the
// offscreen surface, by DirectDraw once the transform has taken the format.
enum class Refusal { OutputFormat, Offscreen };

// Sizes the view asks for: one side past the largest the transform makes.
struct RefusedSize
{
    const char* name;
    int width;
    int height;
};
inline constexpr RefusedSize kRefusedSizes[] = {{"Taller", 320, 16385}, {"Wider", 16385, 240}};

using RefusalCase = std::tuple<RefusalPath, Refusal, RefusedSize>;

inline void PrintTo(RefusalPath path, std::ostream* os)
{
    *os << (path == RefusalPath::Open ? "Open" : "NewFrameSize");
}
inline void PrintTo(Refusal refusal, std::ostream* os)
{
    *os << (refusal == Refusal::OutputFormat ? "OutputFormat" : "Offscreen");
}
inline void PrintTo(const RefusedSize& size, std::ostream* os) { *os << size.width << " x " << size.height; }

inline std::string RefusalCaseName(const ::testing::TestParamInfo<RefusalCase>& info)
{
    std::ostringstream name;
    PrintTo(std::get<0>(info.param), &name);
    PrintTo(std::get<1>(info.param), &name);
    name << std::get<2>(info.param).name;
    return name.str();
}

// A transform that refuses the output format keeps its earlier output: a
// 320 x 240 picture here, flush against its guard, so a view that reads it
// at the size it asked for faults. The fake hands that picture back
// whatever size it took, so after any refusal a view may hold it but never
// read it.
template <class TFixture>
class RefusedOutputFixture : public FakeDirectDrawFixture<TFixture>, public ::testing::WithParamInterface<RefusalCase>
{
protected:
    // The view's pictures and frames are of that pixel format.
    void ExpectCleanFailure(int pictureFormat)
    {
        const auto& [path, refusal, refused] = this->GetParam();
        const FormatValues opened = path == RefusalPath::Open ? FormatValues{refused.width, refused.height, 4, 3}
                                                              : FormatValues{320, 240, 4, 3};
        this->MakeView(opened);
        this->m_window = std::make_unique<TestWindow>(100, 100, 320, 240);
        this->m_view->SetWindowHandle(this->m_window->Handle());
        FakeTransform* transform = this->m_components->LastTransform();
        ASSERT_NE(transform, nullptr);
        transform->m_spOutput.Attach(
            static_cast<IVideoSample*>(GuardedFrame::Create(pictureFormat, 320, 240, this->Live())));
        if (path == RefusalPath::NewFrameSize) {
            ASSERT_TRUE(this->m_view->Open());
            GuardedFrame* first = GuardedFrame::Create(pictureFormat, 320, 240, this->Live());
            const BOOL sent = this->m_view->SendData(static_cast<IVideoSample*>(first), true);
            first->Release();
            ASSERT_TRUE(sent);
        }
        transform->m_bRefuseOutputFormat = refusal == Refusal::OutputFormat;
        this->m_pDirectDraw->m_bRefuseOffscreen = refusal == Refusal::Offscreen;
        transform->m_commands.clear();
        if (path == RefusalPath::Open)
            EXPECT_FALSE(this->m_view->Open());
        // Only a frame whose size the transform took is handed to it: the
        // view, open when the frame came, keeps the transform's picture as
        // its current one and, closed now, draws nothing.
        const bool kept = path == RefusalPath::NewFrameSize && refusal == Refusal::Offscreen;
        const int work = this->m_pDirectDraw->SurfaceWork();
        GuardedFrame* frame = GuardedFrame::Create(pictureFormat, refused.width, refused.height, this->Live());
        EXPECT_EQ(this->m_view->SendData(static_cast<IVideoSample*>(frame), true), kept ? TRUE : FALSE);
        frame->Release();
        zav::CComPtr<IUnknown> current;
        this->m_view->ReceiveData(&current);
        EXPECT_EQ(current.Get(), kept ? transform->m_spOutput.Get() : nullptr) << "the current picture";
        EXPECT_FALSE(this->m_view->RedrawData(false)) << "the view must be closed";
        const std::vector<int> commands =
            kept ? std::vector<int>{kCmdSetOutputFormat, kCmdProcessSample} : std::vector<int>{kCmdSetOutputFormat};
        EXPECT_EQ(transform->m_commands, commands) << "the transform's commands";
        EXPECT_EQ(this->m_pDirectDraw->SurfaceWork(), work) << "nothing may be drawn";
    }
};

// How a host opens a view again on another format while the view keeps its
// current picture: Open on the active view, or as a new window is set
// (Close keeping the picture, no window, the format, the window, Open).
enum class ReopenPath { OpenActive, ReplaceWindow };

// The format the view is opened again on, against the 160 x 120 picture it
// keeps; the host window has the same size, so that is the picture area.
struct ReopenSize
{
    const char* name;
    int width;
    int height;
};
inline constexpr ReopenSize kReopenSizes[] = {
    {"Taller", 160, 240}, {"Wider", 320, 120}, {"Smaller", 96, 72}, {"Same", 160, 120}};

inline void PrintTo(ReopenPath path, std::ostream* os)
{
    *os << (path == ReopenPath::OpenActive ? "OpenActive" : "ReplaceWindow");
}
inline void PrintTo(const ReopenSize& size, std::ostream* os) { *os << size.width << " x " << size.height; }

// A view that keeps a 160 x 120 picture, flush against its guard, across a
// re-open on a format of another size or row order: whatever reads the
// picture afterwards faults if it takes the new size.
template <class TFixture>
class KeptPictureFixture : public FakeDirectDrawFixture<TFixture>
{
protected:
    static constexpr int kKeptWidth = 160;
    static constexpr int kKeptHeight = 120;

    // The view, open for pictures of the kept size on a host window of the
    // size it is opened again on.
    void OpenForKeptPicture(const ReopenSize& size)
    {
        this->MakeView({kKeptWidth, kKeptHeight, 0, 0});
        this->m_window = std::make_unique<TestWindow>(100, 100, size.width, size.height);
        this->m_view->SetWindowHandle(this->m_window->Handle());
        ASSERT_TRUE(this->m_view->Open());
    }
    // Opens the view again on a format of that size (and its own aspect)
    // and pixel format.
    BOOL Reopen(ReopenPath path, const ReopenSize& size, int pixelFormat)
    {
        FakeVideoFormat* format = FakeVideoFormat::Create({size.width, size.height, 0, 0}, this->Live());
        format->SetPixelFormat(pixelFormat);
        const bool replace = path == ReopenPath::ReplaceWindow;
        if (replace) {
            this->m_view->Close(TRUE);
            this->m_view->SetWindowHandle(nullptr);
        }
        this->m_view->SetVideoFormat(static_cast<IVideoFormat*>(format));
        format->Release();
        if (replace)
            this->m_view->SetWindowHandle(this->m_window->Handle());
        return this->m_view->Open();
    }
    // From now on the transform hands back that picture (the fixture takes
    // the reference), whatever frame goes in.
    void HandBack(GuardedFrame* picture)
    {
        this->m_components->LastTransform()->m_spOutput.Attach(static_cast<IVideoSample*>(picture));
    }
};

// What the transform hands back, flush against its guard, in place of a
// picture of the kept size asked for: its own format gives another size, or
// another pixel format, or none can be had. A view reads it at most at its
// own size, and only in the pixel format asked for.
enum class OwnFormat { PixelFormatAsked, OtherPixelFormat, None };

struct OwnPicture
{
    const char* name;
    int width;
    int height;
    OwnFormat format;

    bool Readable() const { return format == OwnFormat::PixelFormatAsked; }
};
inline constexpr OwnPicture kOwnPictures[] = {{"Shorter", 160, 16, OwnFormat::PixelFormatAsked},
                                              {"Narrower", 32, 120, OwnFormat::PixelFormatAsked},
                                              {"Larger", 320, 240, OwnFormat::PixelFormatAsked},
                                              {"OtherPixelFormat", 160, 120, OwnFormat::OtherPixelFormat},
                                              {"NoFormat", 160, 120, OwnFormat::None}};
// The window of those rows: "Larger" is its picture area's size. They are
// kept across a re-open on a format of another aspect (kReopenSizes[0]).
inline constexpr ReopenSize kOwnPictureWindow = {"Window", 320, 240};

inline void PrintTo(const OwnPicture& picture, std::ostream* os) { *os << picture.name; }
