// The series engine on more workers: one share alone and the whole run on 1 and 2 workers, measured here;
// then a model of the pass schedule for 4 to 32 cores, fed with the per-pass costs measured here.
//
//   pipeline_bench [decimals] [--share-only]   (1 000 000 decimals by default)
#include "PrecisionPlan.h"
#include "SeriesEngine.h"
#include "SeriesEngineBench.h"
#include "WorkerScheduler.h"
#include "SeriesKernel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <queue>
#include <string>
#include <vector>

namespace {

using namespace uMachinPiRegister;

double WholeRunSeconds(std::int32_t digits, std::size_t workers)
{
    const PrecisionPlan plan = PlanFor(digits);
    const std::atomic<bool> noAbort{false};
    const auto start = std::chrono::steady_clock::now();
    EvaluateSeries(plan.RegLength, plan.WorkDigits, EngineOptions{.Workers = workers}, {}, noAbort);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Prediction {
    double seconds;
    double waitShare;  // of all worker time: waiting for the pass before, or for work
};

// The engine's schedule: passes in turns over the shares, each to the worker
// free first; a pass trails the pass before it in its share by a block and
// cannot end before that one has ended plus a block; every 128 passes a pass
// waits for the one before to end.  Pass time = its work times its share's
// cost per unit of work, measured on one worker.
Prediction Simulate(const std::vector<std::vector<std::int64_t>>& work, const std::vector<double>& secondsPerUnit,
                    std::int32_t stepsPerPass, std::size_t workers)
{
    struct Task {
        std::size_t share, pass;
    };
    std::vector<Task> order;
    for (std::size_t turn = 0;; ++turn) {
        const std::size_t before = order.size();
        for (std::size_t s = 0; s < work.size(); ++s)
            if (turn < work[s].size())
                order.push_back({s, turn});
        if (order.size() == before)
            break;
    }
    std::priority_queue<double, std::vector<double>, std::greater<>> freeAt;
    for (std::size_t w = 0; w < workers; ++w)
        freeAt.push(0.0);
    std::vector<double> lastStart(work.size(), -1), lastEnd(work.size(), 0);
    double busy = 0, makespan = 0;
    const double blocks = std::max(1.0, static_cast<double>(stepsPerPass) / engine::GateBlockSteps);
    for (const Task& task : order) {
        const double duration = static_cast<double>(work[task.share][task.pass]) * secondsPerUnit[task.share];
        const double block = duration / blocks;
        double start = freeAt.top();
        freeAt.pop();
        if (task.pass > 0) {
            start = std::max(start, lastStart[task.share] + block);
            if (task.pass % 128 == 0)
                start = std::max(start, lastEnd[task.share]);
        }
        const double end = std::max(start + duration, task.pass > 0 ? lastEnd[task.share] + block : 0.0);
        lastStart[task.share] = start;
        lastEnd[task.share] = end;
        busy += duration;
        makespan = std::max(makespan, end);
        freeAt.push(end);
    }
    return {makespan, 1.0 - busy / (makespan * static_cast<double>(workers))};
}

std::int64_t Total(const std::vector<std::vector<std::int64_t>>& work)
{
    std::int64_t total = 0;
    for (const auto& share : work)
        for (std::int64_t pass : share)
            total += pass;
    return total;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::int32_t digits = argc > 1 ? std::atoi(argv[1]) : 1'000'000;
    const bool shareOnly = argc > 2 && std::string(argv[2]) == "--share-only";
    const PrecisionPlan plan = PlanFor(digits);
    std::printf("pass kernel: %s; %d decimals, %d limbs; %zu usable cores\n",
                KernelFor(EngineKernel::Automatic) == EngineKernel::Avx512 ? "AVX-512"
                : KernelFor(EngineKernel::Automatic) == EngineKernel::Avx2 ? "AVX2"
                                                             : "portable",
                digits, plan.RegLength, UsableCores());

    // 1. One share alone: only the pipelining can give it a second core.
    const auto work = enginebench::PassWork(plan.RegLength, plan.WorkDigits);
    // Pairs of runs back to back, against the noise of a shared machine: the
    // median of the pairs' ratios, and the fastest run of each.
    constexpr int Pairs = 7;
    double share1 = 1e300, share2 = 1e300;
    std::vector<double> ratios;
    for (int pair = 0; pair < Pairs; ++pair) {
        const double one = enginebench::RunOneShare(plan.RegLength, plan.WorkDigits, 0, 1);
        const double two = enginebench::RunOneShare(plan.RegLength, plan.WorkDigits, 0, 2);
        share1 = std::min(share1, one);
        share2 = std::min(share2, two);
        ratios.push_back(one / two);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("one share of arctan(1/5) alone (%zu passes):  1 worker %.2f s, 2 workers %.2f s (fastest of %d)\n"
                "  ratio of %d pairs: median %.2f, range %.2f .. %.2f\n",
                work[0].size(), share1, share2, Pairs, Pairs, ratios[Pairs / 2], ratios.front(), ratios.back());
    if (shareOnly)
        return 0;

    // 2. The whole run.
    const double whole1 = WholeRunSeconds(digits, 1);
    const double whole2 = WholeRunSeconds(digits, 2);
    std::printf("both series, all shares:                     1 worker %.2f s, 2 workers %.2f s, ratio %.2f\n",
                whole1, whole2, whole1 / whole2);

    // 3. The model.  Each share's cost per unit of work is measured at the
    // modelled count on one worker, over windows of passes early, midway and
    // late, since the cost grows where the limbs outgrow the caches.
    const double bytesPerSecond = 4.0 * 8.0 * plan.RegLength / (share1 / static_cast<double>(work[0].size()));
    std::printf("a pass streams its power and sum limbs at %.2f GB/s on one core (both ways, %d limbs)\n",
                bytesPerSecond / 1e9, plan.RegLength);
    std::printf("\nmodel of the schedule (compute only: no memory bandwidth limit, no shared caches, no SMT)\n");
    std::printf("%10s %6s %12s %10s %12s\n", "decimals", "cores", "predicted", "speed-up", "waiting");
    for (std::int32_t modelled : {1'000'000, 6'500'000}) {
        const PrecisionPlan p = PlanFor(modelled);
        const auto w = modelled == digits ? work : enginebench::PassWork(p.RegLength, p.WorkDigits);
        std::vector<double> secondsPerUnit;
        for (std::size_t share = 0; share < w.size(); ++share) {
            constexpr std::size_t Window = 24;
            double seconds = 0;
            std::int64_t units = 0;
            for (double at : {0.0, 0.5, 0.9}) {
                const auto first = static_cast<std::size_t>(at * static_cast<double>(w[share].size() - Window));
                seconds += enginebench::RunSharePasses(p.RegLength, p.WorkDigits, share, first, Window);
                for (std::size_t i = first; i < first + Window && i < w[share].size(); ++i)
                    units += w[share][i];
            }
            secondsPerUnit.push_back(seconds / static_cast<double>(units));
        }
        std::printf("%10d cost per unit of work (ns), share by share:", modelled);
        for (double cost : secondsPerUnit)
            std::printf(" %.3f", cost * 1e9);
        std::printf("\n");
        const std::int32_t steps = p.RegLength + engine::Lanes;
        const double one = Simulate(w, secondsPerUnit, steps, 1).seconds;
        for (std::size_t cores : {1, 2, 4, 8, 16, 32}) {
            const Prediction predicted = Simulate(w, secondsPerUnit, steps, cores);
            std::printf("%10d %6zu %10.1f s %9.2fx %11.1f %%\n", modelled, cores, predicted.seconds,
                        one / predicted.seconds, 100.0 * predicted.waitShare);
        }
        std::printf("%10s %6s total work %lld units\n", "", "", static_cast<long long>(Total(w)));
    }
    return 0;
}
