/*
 * Drives a DirectShow graph of the companion source filter feeding a windowless VMR. The first
 * Open builds the graph, and later Opens only reconnect the pins when the input format changed.
 * Both paths end by keeping a frame stepper and publishing an output format in YUV 4:2:0. SendData
 * passes each frame through the transform, hands the result to the source filter and steps one
 * frame to show it. Close drops the graph but keeps the source filter. Each public entry takes
 * m_cs.
 */
#include "views/VMRVideo.h"

#include <utility>

#include "resources/InterfaceCodes.h"
#include "views/HostWindow.h"
#include "views/Yv12MediaType.h"

namespace {

// Pin identifiers given to FindPin: the source filter's pin and the VMR's first input pin; both
// the build and the reconnect look the pins up by these.
constexpr WCHAR kSourcePinId[] = L"1";
constexpr WCHAR kRendererPinId[] = L"VMR Input0";

} // namespace

CVMRVideo::CVMRVideo()
{
    // Only exactly S_OK counts: a filter that answers anything else is not
    // trusted to be the one this view needs.
    zav::CComPtr<IUnknown> spUnknown;
    const HRESULT hr = ::CoCreateInstance(CLSID_VideoSourceFilter, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                          IID_IUnknown, reinterpret_cast<void**>(&spUnknown));
    // Any other result leaves m_spSourceFilter null, so IsValid stays FALSE and every Open is
    // refused.
    if (hr == S_OK && spUnknown)
        m_spSourceFilter.QueryFrom(spUnknown, IID_IVideoSourceFilter);
}

CVMRVideo::~CVMRVideo()
{
    // The graph's pieces go first, then the source filter, which outlives every build.
    ReleaseGraph();
    m_spSourceFilter.Release();
}

BOOL CVMRVideo::IsValid()
{
    zav::CAutoLock hold(m_cs);
    return m_spSourceFilter && ::IsWindow(m_hWnd);
}

BOOL CVMRVideo::Open()
{
    zav::CAutoLock hold(m_cs);
    // The last frame's sample is dropped on every Open, a reconnect included.
    m_spCurrentSample.Release();
    // A built graph is only adapted: the window it clips to stays until Close.
    if (m_bBuilt)
        return ReconnectGraph();
    // Checked only before a first build: a reconnect does not look at the window again.
    if (!IsValid())
        return FALSE;
    if (BuildGraph()) {
        m_bBuilt = 1;
        return TRUE;
    }
    // A partial build leaves some interfaces set; releasing them all keeps m_bBuilt 0, so the next
    // Open starts from scratch.
    ReleaseGraph();
    return FALSE;
}

BOOL CVMRVideo::BuildGraph()
{
    UpdateHostWindow(m_hWnd);
    if (FAILED(::CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  reinterpret_cast<void**>(&m_spGraph))))
        return FALSE;
    if (FAILED(::CoCreateInstance(CLSID_VideoMixingRenderer, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                  IID_IBaseFilter, reinterpret_cast<void**>(&m_spVmr))))
        return FALSE;
    if (FAILED(m_spGraph->AddFilter(m_spVmr, L"Video Mixing Renderer")))
        return FALSE;

    {
        zav::CComPtr<IVMRFilterConfig> spConfig;
        if (FAILED(spConfig.QueryFrom(m_spVmr, IID_IVMRFilterConfig)))
            return FALSE;
        // Windowless mode is set before any of the VMR's pins connect, as the VMR needs it chosen
        // then; its result is not looked at.
        spConfig->SetRenderingMode(VMRMode_Windowless);
    }
    if (FAILED(m_spWindowless.QueryFrom(m_spVmr, IID_IVMRWindowlessControl)))
        return FALSE;
    m_spWindowless->SetVideoClippingWindow(m_hWnd);
    // The border colour fills the part of the clipping window outside the video rectangle.
    m_spWindowless->SetBorderColor(RGB(0, 0, 0));

    zav::CComPtr<IBaseFilter> spSource;
    // The graph takes the source as an IBaseFilter; the view itself keeps only the
    // IVideoSourceFilter interface.
    if (FAILED(spSource.QueryFrom(m_spSourceFilter, IID_IBaseFilter)))
        return FALSE;
    if (FAILED(m_spGraph->AddFilter(spSource, L"Video Filter")))
        return FALSE;

    zav::CMediaType mt;
    // The connection type comes from the current input format (Yv12MediaType.h), so a missing
    // format or one with a bad size ends the build here.
    if (!GetMediaType(mt))
        return FALSE;
    zav::CComPtr<IPin> spSourcePin;
    zav::CComPtr<IPin> spRendererPin;
    if (FAILED(spSource->FindPin(kSourcePinId, &spSourcePin)) || FAILED(m_spVmr->FindPin(kRendererPinId, &spRendererPin)))
        return FALSE;
    // Straight from pin to pin: the graph manager adds nothing between them.
    if (FAILED(spSourcePin->Connect(spRendererPin, &mt)))
        return FALSE;

    RECT rcClient{};
    ::GetClientRect(m_hWnd, &rcClient);
    // A null source rectangle means the whole picture; the destination is the whole client area.
    if (FAILED(m_spWindowless->SetVideoPosition(nullptr, &rcClient)))
        return FALSE;
    ShowHostWindow(m_hWnd);
    UpdateHostWindow(m_hWnd);
    // Asynchronous from any thread: the window's thread takes the
    // activation with its messages.
    ::SetForegroundWindow(m_hWnd);

    // A build without a stepper counts as failed: SendData and RedrawData can show frames only
    // through it.
    if (!InitFrameStep())
        return FALSE;
    // The output format reaches the transform only after the graph is fully built.
    UpdateOutputFormat();
    return TRUE;
}

BOOL CVMRVideo::GetMediaType(zav::CMediaType& mt)
{
    return FillYv12MediaType(m_spInputFormat, mt);
}

BOOL CVMRVideo::InitFrameStep()
{
    zav::CComPtr<IVideoFrameStep> spStep;
    // On any failure here m_spFrameStep is left as it was, and the callers treat FALSE as a failed
    // Open.
    if (!m_spGraph || FAILED(spStep.QueryFrom(m_spGraph, IID_IVideoFrameStep)))
        return FALSE;
    // S_FALSE (the graph cannot step) counts as failure too.
    if (spStep->CanStep(0, nullptr) != S_OK)
        return FALSE;
    // Stored only once CanStep has answered S_OK.
    m_spFrameStep = std::move(spStep);
    return TRUE;
}

void CVMRVideo::UpdateVideoPosition()
{
    // Before a build or after Close there is no windowless control, so nothing is moved.
    if (!::IsWindow(m_hWnd) || !m_spWindowless)
        return;
    RECT rcClient{};
    ::GetClientRect(m_hWnd, &rcClient);
    m_spWindowless->SetVideoPosition(nullptr, &rcClient);
}

BOOL CVMRVideo::SameAsOutputFormat()
{
    // The input's pixel format is not compared: the published output always carries kVpfYuv420,
    // whatever the input says.
    int outWidth = 0, outHeight = 0, outAspectX = 0, outAspectY = 0, outPixelFormat = -1;
    m_spOutputFormat->GetWidth(&outWidth);
    m_spOutputFormat->GetHeight(&outHeight);
    m_spOutputFormat->GetAspectX(&outAspectX);
    m_spOutputFormat->GetAspectY(&outAspectY);
    m_spOutputFormat->GetPixelFormat(&outPixelFormat);
    int inWidth = 0, inHeight = 0, inAspectX = 0, inAspectY = 0;
    m_spInputFormat->GetWidth(&inWidth);
    m_spInputFormat->GetHeight(&inHeight);
    m_spInputFormat->GetAspectX(&inAspectX);
    m_spInputFormat->GetAspectY(&inAspectY);
    // Example: a 640x480, 4:3 input against a 640x480, 4:3 output in YUV 4:2:0 matches, so Open
    // returns TRUE without stopping the graph.
    return outWidth == inWidth && outHeight == inHeight && outAspectX == inAspectX && outAspectY == inAspectY &&
           outPixelFormat == kVpfYuv420;
}

BOOL CVMRVideo::ReconnectGraph()
{
    if (!m_spInputFormat)
        return FALSE;
    if (m_spOutputFormat && SameAsOutputFormat())
        return TRUE;

    zav::CComPtr<IMediaControl> spControl;
    // The graph is stopped before any pin is disconnected.
    if (!m_spGraph || FAILED(spControl.QueryFrom(m_spGraph, IID_IMediaControl)) || FAILED(spControl->Stop()))
        return FALSE;
    // From here on a failure leaves the graph built without a stepper.
    m_spFrameStep.Release();

    zav::CMediaType mt;
    if (!GetMediaType(mt))
        return FALSE;
    zav::CComPtr<IBaseFilter> spSource;
    if (FAILED(spSource.QueryFrom(m_spSourceFilter, IID_IBaseFilter)))
        return FALSE;
    zav::CComPtr<IPin> spSourcePin;
    if (FAILED(spSource->FindPin(kSourcePinId, &spSourcePin)))
        return FALSE;
    // S_FALSE means the pin was not connected: not the graph this view built.
    if (m_spGraph->Disconnect(spSourcePin) != S_OK)
        return FALSE;
    zav::CComPtr<IPin> spRendererPin;
    // IGraphBuilder::Disconnect breaks only the side it is given, so the VMR's input pin is freed
    // too before the new Connect.
    if (m_spVmr)
        m_spVmr->FindPin(kRendererPinId, &spRendererPin);
    if (!spRendererPin || m_spGraph->Disconnect(spRendererPin) != S_OK)
        return FALSE;
    if (FAILED(spSourcePin->Connect(spRendererPin, &mt)))
        return FALSE;
    if (!InitFrameStep())
        return FALSE;
    UpdateOutputFormat();
    return TRUE;
}

void CVMRVideo::UpdateOutputFormat()
{
    if (m_spInputFormat) {
        zav::CComPtr<IUnknown> spClone;
        // When cloning fails, the previous output format is kept and sent again.
        m_spInputFormat->Clone(&spClone);
        zav::CComPtr<IVideoFormat> spOutput;
        if (spClone && SUCCEEDED(spOutput.QueryFrom(spClone, IID_IVideoFormat)) && spOutput)
            m_spOutputFormat = std::move(spOutput);
    }
    if (!m_spOutputFormat)
        return;
    // Forced to YUV 4:2:0 whatever the input's pixel format; SameAsOutputFormat relies on this.
    m_spOutputFormat->SetPixelFormat(kVpfYuv420);
    if (m_spTransform)
        m_spTransform->SendCommand(kCmdSetOutputFormat, m_spOutputFormat, nullptr);
}

// Only the graph's pieces go: the source filter and the current sample stay, so a later Open can
// build again.
void CVMRVideo::ReleaseGraph()
{
    m_spGraph.Release();
    m_spVmr.Release();
    m_spWindowless.Release();
    m_spFrameStep.Release();
}

BOOL CVMRVideo::SendData(IUnknown* pSample, bool present)
{
    zav::CAutoLock hold(m_cs);
    if (!m_bBuilt || !IsValid() || !m_spFrameStep)
        return FALSE;
    m_spCurrentSample.Release();
    // With a null frame or no transform, m_spCurrentSample stays null and that null is what the
    // filter is given.
    if (pSample && m_spTransform)
        m_spTransform->SendCommand(kCmdProcessSample, pSample, &m_spCurrentSample);
    m_spSourceFilter->DeliverSample(m_spCurrentSample);
    // With present false the picture is only delivered; a later RedrawData step shows it.
    if (present)
        m_spFrameStep->Step(1, nullptr);
    return TRUE;
}

// Both meanings of prepared come to the same single step here.
BOOL CVMRVideo::RedrawData(bool)
{
    zav::CAutoLock hold(m_cs);
    if (!m_bBuilt || !IsValid() || !m_spFrameStep)
        return FALSE;
    // A step with no new picture shows the last one delivered again.
    m_spFrameStep->Step(1, nullptr);
    return TRUE;
}

BOOL CVMRVideo::Close(BOOL keepSample)
{
    zav::CAutoLock hold(m_cs);
    ReleaseGraph();
    // Cleared so that the next Open builds a fresh graph instead of reconnecting.
    m_bBuilt = 0;
    if (!keepSample)
        m_spCurrentSample.Release();
    return TRUE;
}

void CVMRVideo::OnPaint()
{
    zav::CAutoLock hold(m_cs);
    if (!::IsWindow(m_hWnd))
        return;
    // The control has validated the window before (ValidateHostWindow).
    const HDC hdc = ::GetDC(m_hWnd);
    if (!hdc)
        return;
    // With a windowless control the VMR paints the picture and its border; before a build or after
    // Close the background brush fills the client area.
    if (m_spWindowless) {
        m_spWindowless->RepaintVideo(m_hWnd, hdc);
    } else { // the VMR's own border stays black
        RECT rcClient{};
        ::GetClientRect(m_hWnd, &rcClient);
        ::FillRect(hdc, &rcClient, m_brush.Get());
    }
    ::ReleaseDC(m_hWnd, hdc);
}

void CVMRVideo::OnSize()
{
    zav::CAutoLock hold(m_cs);
    // Size and move changes both refit the video to the new client area.
    UpdateVideoPosition();
}

void CVMRVideo::OnMove()
{
    zav::CAutoLock hold(m_cs);
    UpdateVideoPosition();
}

void CVMRVideo::OnDisplayChange()
{
    zav::CAutoLock hold(m_cs);
    if (m_spWindowless)
        m_spWindowless->DisplayModeChanged();
}

