#pragma once

#include <windows.h>
#include <dshow.h>

#include "com/MediaType.h"
#include "views/VideoView.h"

// The DirectShow view: the companion source filter connected straight to a
// windowless VMR-7 clipped to the host window. The graph is never run: each
// picture is handed to the source filter and shown by stepping the graph
// one frame. Works in YUV 4:2:0 (YV12 on the connection) whatever the
// input format says.
//
// Threads and locks as for every view (VideoView.h); this view starts no
// thread of its own and takes no lock but m_cs.
class CVMRVideo final : public CVideoView
{
public:
    // Creates the source filter; a view whose filter cannot be made (or
    // whose creation answers anything but S_OK) is unusable for its life.
    CVMRVideo();

    BOOL IsValid() override;
    BOOL Open() override;
    BOOL SendData(IUnknown* pSample, bool present) override;
    BOOL RedrawData(bool prepared) override;
    BOOL Close(BOOL keepSample) override;
    void OnPaint() override;
    void OnSize() override;
    void OnMove() override;
    void OnDisplayChange() override;

private:
    // The graph is neither stopped nor stripped: its own release does that.
    ~CVMRVideo() override;

    // All under m_cs.
    BOOL BuildGraph();
    BOOL GetMediaType(zav::CMediaType& mt);
    BOOL InitFrameStep();
    void UpdateVideoPosition();
    BOOL ReconnectGraph();
    void ReleaseGraph();
    BOOL ConnectSourceToRenderer(IBaseFilter* source, zav::CMediaType& mt);
    BOOL SameAsOutputFormat();
    void UpdateOutputFormat();

    // Guarded by m_cs.
    int m_bBuilt = 0;
    zav::CComPtr<IVideoSourceFilter> m_spSourceFilter; // for the view's life
    zav::CComPtr<IGraphBuilder> m_spGraph;
    zav::CComPtr<IBaseFilter> m_spVmr;
    zav::CComPtr<IVMRWindowlessControl> m_spWindowless;
    zav::CComPtr<IVideoFrameStep> m_spFrameStep;
};
