// The one entry point of imaging_bench; every bench_*.cpp only registers.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
