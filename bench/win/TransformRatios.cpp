/*
 * Times the companion DLL's video transform, created through COM, against a reference for each
 * case, first hot and then cold, and prints median milliseconds and their ratio beside the case's
 * target. TimeTransformRatios creates the transform once and hands it to TimeCase for each case.
 * TimeCase gives it an output format, builds enough source frames to cover kColdBytes, and calls
 * Run for each regime. Run alternates one transform command with one reference pass per round. The
 * result is false only when the transform cannot be created or gives no picture; a missed ratio is
 * printed as "NOT met" but does not change the result.
 */
#include "bench/win/TransformRatios.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/win/ViewBenchKit.h"
#include "com/ComPtr.h"
#include "companions/PlaneLayout.h"
#include "companions/VideoFormat.h"
#include "imaging/ColorConvert.h"
#include "imaging/CpuFeatures.h"
#include "zavtarvex5.h"

namespace {

constexpr int kRounds = 100;                     // per case and regime
constexpr size_t kColdBytes = size_t{256} << 20; // of source frames
constexpr int kYuv = 0;
constexpr int kRgbBottomUp = static_cast<int>(0x8000001Cu); // what the RGB view asks for

struct Case
{
    const char* name;
    int inFormat;
    int outFormat;
    bool converts; // the reference is imaging::ConvertYUV420ToRGB32, else a copy
    double target; // at most this many times the reference
};

const Case kCases[] = {
    {"YUV -> YUV", kYuv, kYuv, false, 2.0},
    {"RGB32 -> RGB32", kRgbBottomUp, kRgbBottomUp, false, 2.0},
    {"YUV -> RGB32", kYuv, kRgbBottomUp, true, 1.5},
};

// Takes the vector by value and sorts the copy. With an even count it returns the upper middle
// value: for 100 values, index 50. Every caller passes kRounds values, so the vector is never
// empty.
double Median(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// The reference work on one source frame, into dst.
void Reference(const Case& c, IUnknown* frame, uint8_t* dst)
{
    // Reads the pointer and pitch of each of the three planes from the frame's sample interface.
    zav::CComPtr<IVideoSample> sample;
    sample.QueryFrom(frame, IID_IVideoSample);
    BYTE* plane[3] = {};
    int pitch[3] = {};
    for (int p = 0; p < 3; ++p) {
        sample->GetPlane(p, &plane[p]);
        sample->GetPitch(p, &pitch[p]);
    }
    // The conversion writes a full kSrcW×kSrcH picture at 4 bytes per pixel. The copy reads the
    // output layout's whole size starting at plane 0; this covers every plane because MakeFrame
    // lays the planes one after another in one block.
    if (c.converts)
        imaging::ConvertYUV420ToRGB32(dst, kSrcW * 4, plane[0], plane[1], plane[2], pitch[0], pitch[1], kSrcW, kSrcH);
    else
        std::memcpy(dst, plane[0], LayoutFor(c.outFormat, kSrcW, kSrcH).bytes);
}

// One regime of a case: median milliseconds of the transform (the command
// and the picture's release, which hands its buffer back) and of the
// reference, taking turns frame by frame.
bool Run(IVideoTransform* transform, const Case& c, const std::vector<IUnknown*>& frames, uint8_t* dst,
         double& transformMs, double& referenceMs)
{
    // Hot passes a single frame, so both sides use frame 0 every round. Cold with, for example,
    // 100 frames sends frame i % 100 to the transform and frame (i + 50) % 100 to the reference.
    const size_t n = frames.size();
    std::vector<double> tTransform, tReference;
    for (int i = 0; i < kRounds; ++i) {
        const double t0 = NowMs();
        IUnknown* picture = nullptr;
        transform->SendCommand(201, frames[i % n], &picture);
        // Without a picture the whole regime stops and returns false, leaving the output figures
        // untouched.
        if (!picture)
            return false;
        // The picture is released inside the timed span, so handing its buffer back counts as
        // transform time.
        picture->Release();
        const double t1 = NowMs();
        // Cold: a frame that neither side touched for half a rotation.
        Reference(c, frames[(i + n / 2) % n], dst);
        const double t2 = NowMs();
        // Each round's times are kept separately so the medians can set aside occasional stalls.
        tTransform.push_back(t1 - t0);
        tReference.push_back(t2 - t1);
    }
    transformMs = Median(tTransform);
    referenceMs = Median(tReference);
    return true;
}

bool TimeCase(IVideoTransform* transform, const Case& c)
{
    VideoFormatInfo info;
    info.width = kSrcW;
    info.height = kSrcH;
    info.pixelFormat = c.outFormat;
    zav::CComPtr<IUnknown> format;
    CVideoFormat::Create(info, &format);
    // The transform gets the case's output format at the source size before any frame is sent.
    transform->SendCommand(16, format, nullptr);

    const size_t frameBytes = LayoutFor(c.inFormat, kSrcW, kSrcH).bytes;
    std::vector<IUnknown*> frames;
    // Makes ceil(kColdBytes / frameBytes) frames: the loop adds frames until their total size
    // reaches kColdBytes.
    for (size_t made = 0; made < kColdBytes; made += frameBytes)
        frames.push_back(MakeFrame(c.inFormat, static_cast<int>(frames.size())));
    std::vector<uint8_t> dst(LayoutFor(c.outFormat, kSrcW, kSrcH).bytes);
    bool ok = true;
    const char* reference = c.converts ? "ConvertYUV420ToRGB32" : "copy";
    for (bool cold : {false, true}) {
        double transformMs = 0.0, referenceMs = 0.0;
        // Copying the vector copies the pointers only. No reference counts change, and each frame
        // is released once at the end.
        const std::vector<IUnknown*> used = cold ? frames : std::vector<IUnknown*>{frames[0]};
        if (!Run(transform, c, used, dst.data(), transformMs, referenceMs)) {
            std::printf("%-16s the transform gave no picture\n", c.name);
            ok = false;
            // After a hot failure the cold regime is skipped, but the frames are still released
            // below.
            break;
        }
        // For example, a transform taking 3.0 ms against a 2.0 ms reference gives 1.50, which
        // meets a target of 2.0 but not one of 1.5.
        const double ratio = transformMs / referenceMs;
        std::printf("%-16s %s  transform %7.3f ms  %-20s %7.3f ms  ratio %5.2f (target <= %.1f): %s\n", c.name,
                    cold ? "cold" : "hot ", transformMs, reference, referenceMs, ratio, c.target,
                    ratio <= c.target ? "met" : "NOT met");
    }
    for (IUnknown* frame : frames)
        frame->Release();
    return ok;
}

} // namespace

bool TimeTransformRatios()
{
    std::printf("== the registered companion DLL's transform through COM, %dx%d, median of %d frames; cold: %zu MB "
                "of source frames\nprocessor: %s; this program's kernels: %s\n",
                kSrcW, kSrcH, kRounds, kColdBytes >> 20, ProcessorName().c_str(),
                imaging::InstructionSetName(imaging::BestInstructionSet()));
    zav::CComPtr<IVideoTransform> transform;
    // COM must already be initialised on the calling thread, because this function does not
    // initialise it.
    if (FAILED(::CoCreateInstance(CLSID_VideoTransform, nullptr, CLSCTX_INPROC_SERVER, IID_IVideoTransform,
                                  reinterpret_cast<void**>(&transform))) ||
        !transform) {
        std::printf("the transform could not be created: is zavcompanions.dll registered?\n");
        return false;
    }
    bool ok = true;
    for (const Case& c : kCases)
        ok = TimeCase(transform, c) && ok;
    return ok;
}
