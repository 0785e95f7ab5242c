// OpenCV on one thread, as a view would call it.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "Contender.h"

namespace {

cv::Mat Wrap(const Picture& p, int rows, int type) {
  return cv::Mat(rows, p.size.width, type, p.plane[0], size_t(p.stride[0]));
}

Contender Resize(int channels, int interpolation) {
  const int type = channels == 1 ? CV_8UC1 : CV_8UC4;
  return {"OpenCV", Role::Peer, [type, interpolation](const Job& j) {
            cv::Mat out = Wrap(j.out, j.out.size.height, type);
            cv::resize(Wrap(j.in, j.in.size.height, type), out, out.size(), 0, 0, interpolation);
          }};
}

}  // namespace

void AddOpenCv(Operation op, const Job&, Contenders& out) {
  cv::setNumThreads(1);
  switch (op) {
    case Operation::YuvToRgb:
      out.push_back({"OpenCV", Role::Peer, [](const Job& j) {
                       cv::Mat rgb = Wrap(j.out, j.out.size.height, CV_8UC4);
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
