// eye_filter on a 640 x 480 image with a 7 x 7 mask, run as a circuit step
// runs it (exec_unit of the unit, pins in, pins out), against OpenCV's
// filter2D with replicated borders on the same image and mask, writing into
// a preallocated output. One iteration runs both, interleaved, the order
// alternating; the counters are the times per run (ms) and their ratio
// (eye_filter over filter2D). Report the medians of the repetitions. After
// the runs both outputs are compared (they sum in different orders).
// OpenCV runs single-threaded unless ZEL_BENCH_CV_THREADS says otherwise.
#include <benchmark/benchmark.h>

#include "honest_main.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "vok.h"
#include "vok_filter.h"

namespace {

constexpr int kX = 640, kY = 480, kM = 7;

template <class F>
double seconds(F &&f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_EyeFilterAgainstFilter2D(benchmark::State &state)
{
    const char *env = std::getenv("ZEL_BENCH_CV_THREADS");
    cv::setNumThreads(env ? std::atoi(env) : 1);
    vok_init();
    vok_set_batchmode(1);
    unitptr box = void_unit(0, 0, ROOT);
    unitptr u = eye_filter(kX, kY, kM, kM, box);
    if (!u) {
        state.SkipWithError("eye_filter not made");
        return;
    }
    float *image = static_cast<float *>(u->inp[0]->pins[0]->val), *mask = static_cast<float *>(u->inp[1]->pins[0]->val);
    const float *out = static_cast<const float *>(u->out[0]->pins[0]->val);
    std::mt19937 gen(42);
    for (int i = 0; i < kX * kY; ++i) image[i] = std::uniform_real_distribution<float>(0, 255)(gen);
    for (int i = 0; i < kM * kM; ++i) mask[i] = std::uniform_real_distribution<float>(-1, 1)(gen);
    const cv::Mat in(kY, kX, CV_32F, image), kernel(kM, kM, CV_32F, mask);
    cv::Mat cvOut(kY, kX, CV_32F);

    double ours = 0, theirs = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        auto runOurs = [&] { ours += seconds([&] { exec_unit(u); }); };
        auto runTheirs = [&] {
            theirs += seconds([&] { cv::filter2D(in, cvOut, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE); });
        };
        const double before = ours + theirs;
        if (runs % 2 == 0) runOurs(), runTheirs();
        else runTheirs(), runOurs();
        ++runs;
        benchmark::DoNotOptimize(out[0]);
        benchmark::DoNotOptimize(cvOut.data);
        state.SetIterationTime(ours + theirs - before);
    }

    double worst = 0;
    const float *o = cvOut.ptr<float>();
    for (int i = 0; i < kX * kY; ++i) worst = std::max(worst, std::fabs(static_cast<double>(out[i]) - o[i]));
    if (worst > 1e-2) state.SkipWithError("eye_filter and filter2D differ");
    state.counters["eye_filter_ms"] = 1e3 * ours / static_cast<double>(runs);
    state.counters["filter2D_ms"] = 1e3 * theirs / static_cast<double>(runs);
    state.counters["ratio"] = ours / theirs;
    state.counters["max_diff"] = worst;
    remove_unit(box);
}
BENCHMARK(BM_EyeFilterAgainstFilter2D)
    ->UseManualTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

ZEL_BENCHMARK_MAIN()
