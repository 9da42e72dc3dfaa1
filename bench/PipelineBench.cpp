// The series engine on more workers: one share alone and the whole run on 1 and 2 workers, measured here;
// then a model of the pass schedule for 4 to 32 cores, fed with the per-pass costs measured here.
//
//   pipeline_bench [decimals] [--share-only]   (1 000 000 decimals by default)
#include "MachinPi.h"
#include "PrecisionPlan.h"
#include "SeriesEngine.h"
#include "SeriesKernel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <queue>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace uMachinPiRegister;

double WholeRunSeconds(std::int32_t digits, std::size_t workers)
{
    const PrecisionPlan plan = PlanFor(digits);
    SetWorkerCount(workers);
    const std::atomic<bool> noAbort{false};
    const auto start = std::chrono::steady_clock::now();
    EvaluateSeries(plan.RegLength, plan.WorkDigits, {}, noAbort);
    SetWorkerCount(0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Prediction {
    double seconds;
    double waitShare;  // of all worker time: waiting for the pass before, or for work
};

// The engine's schedule: passes in turns over the shares, each to the worker
// free first; a pass trails the pass before it in its share by a block and
// cannot end before that one has ended plus a block; every 128 passes a pass
// waits for the one before to end.  Pass time = its work times the cost per
// unit of work measured on one worker.
Prediction Simulate(const std::vector<std::vector<std::int64_t>>& work, double secondsPerUnit,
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
        const double duration = static_cast<double>(work[task.share][task.pass]) * secondsPerUnit;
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
                ActiveEngineKernel() == EngineKernel::Avx512 ? "AVX-512"
                : ActiveEngineKernel() == EngineKernel::Avx2 ? "AVX2"
                                                             : "portable",
                digits, plan.RegLength, UsableCores());

    // 1. One share alone: only the pipelining can give it a second core.
    const auto work = enginebench::PassWork(plan.RegLength, plan.WorkDigits);
    // The fastest of three runs each, taken in turns, against the noise of a shared machine.
    double share1 = 1e300, share2 = 1e300;
    for (int round = 0; round < 3; ++round) {
        share1 = std::min(share1, enginebench::RunOneShare(plan.RegLength, plan.WorkDigits, 0, 1));
        share2 = std::min(share2, enginebench::RunOneShare(plan.RegLength, plan.WorkDigits, 0, 2));
    }
    std::printf("one share of arctan(1/5) alone (%zu passes):  1 worker %.2f s, 2 workers %.2f s, ratio %.2f\n",
                work[0].size(), share1, share2, share1 / share2);
    if (shareOnly)
        return 0;

    // 2. The whole run.
    const double whole1 = WholeRunSeconds(digits, 1);
    const double whole2 = WholeRunSeconds(digits, 2);
    std::printf("both series, all shares:                     1 worker %.2f s, 2 workers %.2f s, ratio %.2f\n",
                whole1, whole2, whole1 / whole2);

    // 3. The model, with the cost per unit of work of one worker measured above.
    std::int64_t shareWork = 0;
    for (std::int64_t pass : work[0])
        shareWork += pass;
    const double secondsPerUnit = share1 / static_cast<double>(shareWork);
    // Each pass streams power and sum limbs once each way: 4 doubles per limb.
    const double bytesPerSecond = 4.0 * 8.0 * plan.RegLength / (share1 / static_cast<double>(work[0].size()));
    std::printf("measured: %.3f ns per unit of work (a limb division); a pass streams %.2f GB/s on one core\n",
                secondsPerUnit * 1e9, bytesPerSecond / 1e9);
    std::printf("\nmodel of the schedule (compute only: no memory bandwidth limit, no shared caches, no SMT)\n");
    std::printf("%10s %6s %12s %10s %12s\n", "decimals", "cores", "predicted", "speed-up", "waiting");
    for (std::int32_t modelled : {1'000'000, 6'500'000}) {
        const PrecisionPlan p = PlanFor(modelled);
        const auto w = modelled == digits ? work : enginebench::PassWork(p.RegLength, p.WorkDigits);
        const std::int32_t steps = p.RegLength + engine::Lanes;
        const double one = Simulate(w, secondsPerUnit, steps, 1).seconds;
        for (std::size_t cores : {1, 2, 4, 8, 16, 32}) {
            const Prediction predicted = Simulate(w, secondsPerUnit, steps, cores);
            std::printf("%10d %6zu %10.1f s %9.2fx %11.1f %%\n", modelled, cores, predicted.seconds,
                        one / predicted.seconds, 100.0 * predicted.waitShare);
        }
        std::printf("%10s %6s total work %lld units\n", "", "", static_cast<long long>(Total(w)));
    }

    // 4. Repeats of the worst-case certification: a count is run again when the
    // guard digits lie within the error bound of a printed-digit boundary, for
    // uniformly spread guard digits a chance of 2 E / M (M: the modulus of the
    // digits below the last printed one).
    std::mt19937 random(20261216);
    std::uniform_int_distribution<std::int32_t> anyCount(0, MaxDigitCount);
    double expectedRepeats = 0;
    for (int sample = 0; sample < 10'000; ++sample) {
        const PrecisionPlan p = PlanFor(anyCount(random));
        const double bound = ErrorBoundInLastLimbUnits(p.RegLength, p.WorkDigits);
        const double modulus = std::pow(10.0, p.DigitRest > 0 ? 24 - p.DigitRest : 12);
        expectedRepeats += std::min(1.0, 2.0 * bound / modulus);
    }
    std::printf("\nworst-case certification: %.3f repeats expected in 10 000 counts drawn from 0 .. 6 500 000\n",
                expectedRepeats);
    return 0;
}
