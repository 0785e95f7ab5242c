// The imaging benchmark: each case in two regimes, hot (one frame reused)
// and cold (rotating over distinct frames filling more memory than the
// caches hold), ours beside libyuv, OpenCV and swscale and beside the floor
// kernels, contenders taking turns round by round so that the load of the
// machine falls on all alike. Prints the median time per call and our
// ratio to the best peer.
//
//   imaging_bench [--isa=portable|sse41|avx2|avx512|avx512vbmi]
//                 [--rounds=N] [--cold-mb=N] [--filter=TEXT]
#include <cpuid.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "bench/Contender.h"
#include "bench/Frames.h"
#include "imaging/ColorConvert.h"
#include "imaging/ColorKernels.h"
#include "imaging/CpuFeatures.h"
#include "imaging/ImagingInit.h"
#include "imaging/ResizeKit.h"

namespace {

struct Targets {
  // A target of 0 means none: Meets treats it as met, and no ratio is printed for it.
  double bestPeer = 0;    // at least this many times the best peer's speed
  double openCv = 0;      // and of these peers', where set
  double swscale = 0;
  double coldFloor = 0;   // cold: at most this many times the streaming floor
};

struct Case {
  const char* name;
  Operation op;
  imaging::ImageSize src, dst;
  Targets targets;
};

struct Options {
  // The highest set by default, so nothing is capped unless --isa asks for it.
  imaging::InstructionSet isa = imaging::InstructionSet::Avx512Vbmi;
  int rounds = 25;
  size_t coldBytes = size_t{128} << 20;
  std::string filter;
};

std::string ProcessorModel() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line, model = "unknown";
  while (std::getline(cpuinfo, line))
    if (line.rfind("model name", 0) == 0) {
      // The + 2 skips the colon and the space after it.
      model = line.substr(line.find(':') + 2);
      break;
    }
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  __get_cpuid(1, &eax, &ebx, &ecx, &edx);
  // CPUID leaf 1: family is base plus extended family, and model is base model with the extended
  // model as its high nibble; base model 0xA with extended 0x9 gives 0x9A, printed as 154.
  const unsigned family = ((eax >> 8) & 0xF) + ((eax >> 20) & 0xFF);
  const unsigned modelNumber = ((eax >> 4) & 0xF) | ((eax >> 12) & 0xF0);
  char ids[64];
  std::snprintf(ids, sizeof ids, " (family %u, model %u, stepping %u)", family, modelNumber, eax & 0xF);
  return model + ids;
}

using Clock = std::chrono::steady_clock;

// Median microseconds per call of each contender.
std::vector<double> Measure(const Contenders& contenders, const Frames& frames, int rounds) {
  // Hot has a single frame, so each sample averages 8 calls; cold makes one pass per sample, with
  // 12 frames giving 12 calls.
  const size_t calls = frames.count() > 1 ? frames.count() : 8;
  std::vector<std::vector<double>> samples(contenders.size());
  size_t next = 0;
  // One untimed warm-up call each; next keeps advancing, so the timed calls go on rotating through
  // the frames.
  for (const Contender& c : contenders) c.run(frames[next++ % frames.count()]);
  for (int round = 0; round < rounds; ++round) {
    // Every round times each contender once in turn, so a change in machine load falls across all
    // of them.
    for (size_t k = 0; k < contenders.size(); ++k) {
      const auto start = Clock::now();
      for (size_t i = 0; i < calls; ++i) contenders[k].run(frames[next++ % frames.count()]);
      samples[k].push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / calls);
    }
  }
  std::vector<double> medians;
  for (auto& s : samples) {
    // nth_element picks the middle sample without a full sort; with 25 rounds that is the 13th
    // fastest, and with an even count the upper of the two middle samples.
    std::nth_element(s.begin(), s.begin() + s.size() / 2, s.end());
    medians.push_back(s[s.size() / 2]);
  }
  return medians;
}

std::string Size(imaging::ImageSize s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }

bool Meets(double value, double target) { return target == 0 || value >= target; }

void RunCase(const Case& c, const Options& options) {
  // The shape carries only sizes; its planes are empty and bytes 0, since contenders build their
  // context from sizes alone and get real pictures per call.
  Job shape{{c.src, {}, {}, 0}, {c.dst, {}, {}, 0}};
  Contenders contenders;
  AddOurs(c.op, shape, contenders);
  AddLibyuv(c.op, shape, contenders);
  AddOpenCv(c.op, shape, contenders);
  AddSwscale(c.op, shape, contenders);
  AddFloors(c.op, shape, contenders);
  // Contenders are made once and serve both regimes; only the frames change.
  for (const char* regime : {"hot", "cold"}) {
    const bool cold = regime[0] == 'c';
    const Frames frames(c.op, c.src, c.dst, cold ? options.coldBytes : 0);
    const std::vector<double> us = Measure(contenders, frames, options.rounds);
    std::string line, verdict;
    // Variants and floors are printed but never count as peers.
    double ours = 0, bestPeer = 1e30, floorNt = 0;
    bool met = true;
    for (size_t k = 0; k < contenders.size(); ++k) {
      const Contender& who = contenders[k];
      char cell[64];
      if (who.role == Role::Ours) {
        ours = us[k];
        std::snprintf(cell, sizeof cell, " ours %8.1f", us[k]);
      } else {
        std::snprintf(cell, sizeof cell, " | %s %8.1f", who.name.c_str(), us[k]);
        if (who.role == Role::Peer) bestPeer = std::min(bestPeer, us[k]);
        if (who.name == "floor-nt") floorNt = us[k];
      }
      line += cell;
    }
    char tail[160];
    // Times are microseconds per call, so a peer at 500 and ours at 400 gives 1.25, which meets
    // the yuv>rgb32 target.
    const double vsBest = bestPeer / ours;
    std::snprintf(tail, sizeof tail, " || x best peer %.2f", vsBest);
    verdict = tail;
    met = met && Meets(vsBest, c.targets.bestPeer);
    for (size_t k = 0; k < contenders.size(); ++k) {
      // Only OpenCV and swscale can have their own targets; the ratio is their time over ours.
      const double target = contenders[k].name == "OpenCV"    ? c.targets.openCv
                            : contenders[k].name == "swscale" ? c.targets.swscale
                                                              : 0;
      if (target == 0) continue;
      std::snprintf(tail, sizeof tail, ", x %s %.2f", contenders[k].name.c_str(), us[k] / ours);
      verdict += tail;
      met = met && Meets(us[k] / ours, target);
    }
    // Cold only: 1.15 lets ours take up to 15% longer than the streaming floor.
    if (cold && c.targets.coldFloor > 0) {
      std::snprintf(tail, sizeof tail, ", / floor-nt %.2f", ours / floorNt);
      verdict += tail;
      met = met && ours / floorNt <= c.targets.coldFloor;
    }
    std::printf("%-14s %-21s %-4s %2zu frames:%s%s  %s\n", c.name, (Size(c.src) + ">" + Size(c.dst)).c_str(), regime,
                frames.count(), line.c_str(), verdict.c_str(), met ? "met" : "MISSED");
    // Flushed so each row shows as soon as it is measured, even when output goes to a pipe.
    std::fflush(stdout);
  }
}

// Any unknown argument or unknown --isa name fails, and main prints usage and returns 2. --rounds
// and --cold-mb are raised to at least 1, so a non-number, which atoi reads as 0, becomes 1.
bool Parse(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&](const char* key) {
      return arg.rfind(key, 0) == 0 ? arg.c_str() + std::strlen(key) : nullptr;
    };
    if (const char* v = value("--isa=")) {
      if (!imaging::InstructionSetNamed(v, &options->isa)) return false;
    } else if (const char* v = value("--rounds=")) {
      options->rounds = std::max(1, std::atoi(v));
    } else if (const char* v = value("--cold-mb=")) {
      options->coldBytes = size_t(std::max(1, std::atoi(v))) << 20;
    } else if (const char* v = value("--filter=")) {
      options->filter = v;
    } else {
      return false;
    }
  }
  return true;
}

// OpenCV takes its cap from the environment as it loads, before main: the
// process starts itself again with the variable set when it differs.
void RestartForOpenCv(imaging::InstructionSet ceiling, char** argv) {
  const std::string wanted = OpenCvCpuDisable(ceiling);
  const char* current = std::getenv("OPENCV_CPU_DISABLE");
  // After the restart the variable already matches, so the second process goes on rather than
  // starting itself again.
  if (wanted == (current ? current : "")) return;
  if (wanted.empty())
    unsetenv("OPENCV_CPU_DISABLE");
  else
    setenv("OPENCV_CPU_DISABLE", wanted.c_str(), 1);
  // On success execv does not return; the new process runs the same arguments with the changed
  // environment.
  execv("/proc/self/exe", argv);
  std::perror("restarting with OPENCV_CPU_DISABLE set");
  std::exit(1);
}

// Peers capped as our kernels are, so a capped run stands for a processor
// of that kind; prints what was turned off.
bool CapPeers(imaging::InstructionSet ceiling) {
  std::string openCv;
  // The OpenCV check comes first, but the libyuv and swscale caps are applied whatever it finds.
  const bool capped = OpenCvCapped(ceiling, &openCv);
  std::string caps;
  for (const std::string& part : {CapLibyuv(ceiling), CapSwscale(ceiling), openCv})
    if (!part.empty()) caps += (caps.empty() ? "" : "; ") + part;
  std::printf("peers capped: %s\n", caps.empty() ? "none" : caps.c_str());
  return capped;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!Parse(argc, argv, &options)) {
    std::fprintf(stderr, "usage: %s [--isa=SET] [--rounds=N] [--cold-mb=N] [--filter=TEXT]\n", argv[0]);
    return 2;
  }
  // Restarting first means nothing has been printed or set up yet that the new process would
  // repeat.
  RestartForOpenCv(options.isa, argv);
  // The forced set goes through the imaging code's own processor check.
  imaging::LimitInstructionSet(options.isa);
  imaging::InitImaging();
  // Asking for a set above what the processor has leaves the kernels at the processor's best, and
  // this line says so.
  if (imaging::BestInstructionSet() < options.isa)
    std::printf("note: this processor runs at most %s\n",
                imaging::InstructionSetName(imaging::BestInstructionSet()));
  std::printf("processor: %s\nkernels: colour %s, resize %s; %d rounds, median us per call; cold: >= %zu MB of frames\n",
              ProcessorModel().c_str(), imaging::InstructionSetName(imaging::ColorPathLevel(imaging::BestColorPath())),
              imaging::rkit::KernelName(), options.rounds, options.coldBytes >> 20);
  // Returns 1 when OpenCV still has a feature on that was asked off, rather than printing rows
  // that do not compare like with like.
  if (!CapPeers(options.isa)) {
    std::fprintf(stderr, "OpenCV ignored OPENCV_CPU_DISABLE; the comparison would not be like with like\n");
    return 1;
  }

  const imaging::ImageSize big{1920, 1080}, small{1280, 720};
  // Targets fill in order: best peer, OpenCV, swscale, cold floor. {1.15} sets only the best-peer
  // ratio, and {0, 4, 5} sets none for the best peer but wants 4 times OpenCV and 5 times swscale.
  const Case cases[] = {
      {"yuv>rgb32", Operation::YuvToRgb, big, big, {1.25, 0, 0, 1.15}},
      {"yuv>rgb32", Operation::YuvToRgb, small, small, {1.25, 0, 0, 1.15}},
      {"rgb32>yuv", Operation::RgbToYuv, big, big, {1.15}},
      {"rgb32>yuv", Operation::RgbToYuv, small, small, {1.15}},
      {"rgb32-linear", Operation::Rgb32Linear, big, small, {1.5}},
      {"rgb32-linear", Operation::Rgb32Linear, small, big, {1.5}},
      {"plane-linear", Operation::PlaneLinear, big, small, {2.0}},
      {"plane-linear", Operation::PlaneLinear, small, big, {2.0}},
      {"rgb32-cubic", Operation::Rgb32Cubic, big, small, {0, 4, 5}},
      {"rgb32-cubic", Operation::Rgb32Cubic, small, big, {0, 4, 5}},
      {"rgb32-lanczos", Operation::Rgb32Lanczos, big, small, {0, 4, 5}},
      {"rgb32-lanczos", Operation::Rgb32Lanczos, small, big, {0, 4, 5}},
  };
  for (const Case& c : cases)
    if (options.filter.empty() || std::string(c.name).find(options.filter) != std::string::npos) RunCase(c, options);
  return 0;
}
