// OpenCV on one thread, as a view would call it.
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/Contender.h"

namespace {

// The features OpenCV dispatches on that a processor capped at `ceiling`
// lacks. Its baseline (SSE to SSE3 in Debian's build) is compiled in
// unconditionally and cannot be turned off.
std::vector<int> FeaturesAbove(imaging::InstructionSet ceiling) {
  // Groups accumulate as the ceiling falls: at an Avx2 ceiling all sixteen AVX-512 features are
  // listed, and at Avx512Vbmi the list is empty.
  std::vector<int> off;
  if (ceiling < imaging::InstructionSet::Avx512Vbmi)
    off = {CV_CPU_AVX_512VBMI,    CV_CPU_AVX_512VBMI2,  CV_CPU_AVX_512VNNI, CV_CPU_AVX_512IFMA,
           CV_CPU_AVX_512BITALG,  CV_CPU_AVX_512VPOPCNTDQ, CV_CPU_AVX512_CNL, CV_CPU_AVX512_CLX,
           CV_CPU_AVX512_ICL};
  if (ceiling < imaging::InstructionSet::Avx512)
    off.insert(off.end(), {CV_CPU_AVX_512F, CV_CPU_AVX_512BW, CV_CPU_AVX_512CD, CV_CPU_AVX_512DQ,
                           CV_CPU_AVX_512VL, CV_CPU_AVX512_SKX, CV_CPU_AVX512_COMMON});
  if (ceiling < imaging::InstructionSet::Avx2)
    off.insert(off.end(), {CV_CPU_AVX, CV_CPU_AVX2, CV_CPU_FMA3, CV_CPU_FP16, CV_CPU_SSE4_2, CV_CPU_POPCNT});
  if (ceiling < imaging::InstructionSet::Sse41) off.insert(off.end(), {CV_CPU_SSSE3, CV_CPU_SSE4_1});
  return off;
}

// The Mat is a header over the picture's own block with its stride, so OpenCV writes straight into
// the job's output; callers choose the row count.
cv::Mat Wrap(const Picture& p, int rows, int type) {
  return cv::Mat(rows, p.size.width, type, p.plane[0], size_t(p.stride[0]));
}

Contender Resize(int channels, int interpolation) {
  const int type = channels == 1 ? CV_8UC1 : CV_8UC4;
  // Type and interpolation are copied into the closure, so the returned contender does not depend
  // on this call's arguments.
  return {"OpenCV", Role::Peer, [type, interpolation](const Job& j) {
            // The wrapped output fixes the target size; with a size given, the scale factors 0, 0
            // are not used.
            cv::Mat out = Wrap(j.out, j.out.size.height, type);
            cv::resize(Wrap(j.in, j.in.size.height, type), out, out.size(), 0, 0, interpolation);
          }};
}

}  // namespace

void AddOpenCv(Operation op, const Job&, Contenders& out) {
  // The thread count is global to OpenCV, so this holds for every OpenCV contender in the process.
  cv::setNumThreads(1);
  switch (op) {
    case Operation::YuvToRgb:
      out.push_back({"OpenCV", Role::Peer, [](const Job& j) {
                       cv::Mat rgb = Wrap(j.out, j.out.size.height, CV_8UC4);
                       // Y, U and V lie back to back, so the 4:2:0 input reads as one 8-bit image
                       // of height*3/2 rows: 1080 rows become 1620, the chroma planes filling the
                       // last 540 rows of full width.
                       cv::cvtColor(Wrap(j.in, j.in.size.height * 3 / 2, CV_8UC1), rgb,
                                    cv::COLOR_YUV2BGRA_I420);
                     }});
      break;
    case Operation::RgbToYuv:
      out.push_back({"OpenCV", Role::Peer, [](const Job& j) {
                       cv::Mat yuv = Wrap(j.out, j.out.size.height * 3 / 2, CV_8UC1);
                       cv::cvtColor(Wrap(j.in, j.in.size.height, CV_8UC4), yuv, cv::COLOR_BGRA2YUV_I420);
                     }});
      break;
    case Operation::PlaneLinear: out.push_back(Resize(1, cv::INTER_LINEAR)); break;
    case Operation::Rgb32Linear: out.push_back(Resize(4, cv::INTER_LINEAR)); break;
    case Operation::Rgb32Cubic: out.push_back(Resize(4, cv::INTER_CUBIC)); break;
    case Operation::Rgb32Lanczos: out.push_back(Resize(4, cv::INTER_LANCZOS4)); break;
  }
}

// Builds the comma-separated names for OPENCV_CPU_DISABLE; an uncapped ceiling gives "", which
// RestartForOpenCv treats as "unset the variable".
std::string OpenCvCpuDisable(imaging::InstructionSet ceiling) {
  std::string list;
  for (int feature : FeaturesAbove(ceiling))
    list += (list.empty() ? "" : ",") + cv::getHardwareFeatureName(feature);
  return list;
}

// A feature that checkHardwareSupport still reports in this process means the variable did not
// take, and the function returns false.
bool OpenCvCapped(imaging::InstructionSet ceiling, std::string* report) {
  std::string off, stillOn;
  for (int feature : FeaturesAbove(ceiling)) {
    // Features this processor lacks are off anyway.
    std::string& to = cv::checkHardwareSupport(feature) ? stillOn : off;
    to += (to.empty() ? "" : ",") + cv::getHardwareFeatureName(feature);
  }
  *report = stillOn.empty() ? (off.empty() ? "" : "OpenCV off: " + off) : "OpenCV still on: " + stillOn;
  return stillOn.empty();
}
