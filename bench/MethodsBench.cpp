// Both methods, MPFR's pi and Arb's (where Arb is installed) side by side in one run: the time of each,
// their ratios, the peak memory of each in a process of its own, and how
// soon an abort ends a run by binary splitting; the Gegenprobe's pi by
// Størmer's formula, and the register run's hint: binary splitting's time
// as estimated from its short run before a long register run.
//   methods_bench [COUNT ...] [--registers-up-to N] [--profile] [--profile-workers N] [--profile-only]
// Counts default to 100 000, 1 000 000 and 6 500 000; the register method
// runs up to 1 000 000 decimals unless told otherwise (at 6 500 000 it takes minutes).
// --profile adds, for each count, the steps of a run by binary splitting on
// every core (or on N workers): each step's time and how many workers were
// busy in it; --profile-only leaves out the comparisons and the aborts.
#include "BinarySplitting.h"
#include "MachinPi.h"
#include "MethodHint.h"
#include "PiText.h"
#include "ProcessMemory.h"
#include "StormerPi.h"
#include "WorkerScheduler.h"

#include <mpfr.h>
#ifdef MACHINPI_BENCH_ARB
#include <arb.h>
#include <flint/flint.h>
#endif

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace uMachinPiRegister;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// The program's result text, as the window and the companion make it, on
// the heap as they set it up (in the child, so that MPFR and Arb run on
// their own defaults).
void RunMethod(ComputationMethod method, std::size_t workers, int digits)
{
    SetUpHeap();
    Init(std::to_string(digits));
    Berechnung(RunOptions{.Method = method, .Engine = {.Workers = workers}});
    const std::string text = PiText();
    if (text.size() < static_cast<std::size_t>(digits))
        std::abort();
    ReleaseRegisters();
}

// MPFR's pi to the same decimals, as a string.
void RunMpfr(int digits)
{
    mpfr_t pi;
    mpfr_init2(pi, static_cast<mpfr_prec_t>(digits * 3.3219280948873623 + 64));
    mpfr_const_pi(pi, MPFR_RNDZ);
    mpfr_exp_t exponent = 0;
    char* text = mpfr_get_str(nullptr, &exponent, 10, static_cast<std::size_t>(digits) + 1, pi, MPFR_RNDZ);
    mpfr_free_str(text);
    mpfr_clear(pi);
    mpfr_free_cache();
}

#ifdef MACHINPI_BENCH_ARB
// Arb's pi (its Chudnovsky series) to the same decimals on `threads` threads, as a string.
void RunArb(int digits, std::size_t threads)
{
    flint_set_num_threads(static_cast<int>(threads));
    arb_t pi;
    arb_init(pi);
    arb_const_pi(pi, static_cast<slong>(digits * 3.3219280948873623 + 64));
    char* text = arb_get_str(pi, digits + 1, ARB_STR_NO_RADIUS);
    flint_free(text);
    arb_clear(pi);
    flint_cleanup_master();
}
#endif

struct Measurement {
    double seconds = 0;
    double peakMegabytes = 0;
};

// The work in a child process: its time, and its peak resident set alone.
template <class Work>
Measurement InChild(Work work)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        std::abort();
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        const auto start = Clock::now();
        work();
        const double seconds = Seconds(start);
        if (write(pipeEnds[1], &seconds, sizeof seconds) != sizeof seconds)
            _exit(1);
        _exit(0);
    }
    close(pipeEnds[1]);
    Measurement m;
    if (read(pipeEnds[0], &m.seconds, sizeof m.seconds) != sizeof m.seconds)
        m.seconds = NAN;
    close(pipeEnds[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    m.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024;  // kilobytes on Linux
    return m;
}

// From setting the abort flag in the pending-event hook, `after` seconds
// into a run by splitting, to Berechnung's return: the longest of a few tries.
double AbortLatency(int digits, double after, std::size_t workers)
{
    Clock::time_point start, flagged;
    RunState.AbortFlag = false;
    SetPendingEventHook([&] {
        if (!RunState.AbortFlag && Seconds(start) >= after) {
            flagged = Clock::now();
            RunState.AbortFlag = true;
        }
    });
    Init(std::to_string(digits));
    start = Clock::now();
    Berechnung(RunOptions{.Method = ComputationMethod::Splitting, .Engine = {.Workers = workers}});
    const double latency = RunState.AbortFlag ? Seconds(flagged) : NAN;
    SetPendingEventHook({});
    RunState.AbortFlag = false;
    ReleaseRegisters();
    return latency;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<int> counts;
    int registersUpTo = 1'000'000;
    bool profile = false;
    std::size_t profileWorkers = 0;  // 0: every usable core
    bool compare = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--registers-up-to") == 0 && i + 1 < argc)
            registersUpTo = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--profile") == 0)
            profile = true;
        else if (std::strcmp(argv[i], "--profile-only") == 0)
            profile = true, compare = false;
        else if (std::strcmp(argv[i], "--profile-workers") == 0 && i + 1 < argc)
            profile = true, profileWorkers = static_cast<std::size_t>(std::atoi(argv[++i]));
        else
            counts.push_back(std::atoi(argv[i]));
    }
    if (counts.empty())
        counts = {100'000, 1'000'000, 6'500'000};
    std::printf("%10s  %-28s %9s %9s %10s %10s\n", "decimals", "what", "seconds", "peak MB", "vs MPFR", "vs regs");
    for (const int digits : counts) {
        const std::size_t cores = UsableCores();
        if (compare) {
            const Measurement mpfr = InChild([&] { RunMpfr(digits); });
            Measurement registers{NAN, NAN};
            if (digits <= registersUpTo)
                registers = InChild([&] { RunMethod(ComputationMethod::Registers, 2, digits); });
            const Measurement splitAll = InChild([&] { RunMethod(ComputationMethod::Splitting, 0, digits); });
            const Measurement split2 = InChild([&] { RunMethod(ComputationMethod::Splitting, 2, digits); });
            const Measurement split1 = InChild([&] { RunMethod(ComputationMethod::Splitting, 1, digits); });
            auto row = [&](const char* what, const Measurement& m) {
                std::printf("%10d  %-28s %9.3f %9.1f %9.2fx %9.2fx\n", digits, what, m.seconds, m.peakMegabytes,
                            m.seconds / mpfr.seconds, m.seconds / registers.seconds);
            };
            row("MPFR const_pi + get_str", mpfr);
#ifdef MACHINPI_BENCH_ARB
            const Measurement arbAll = InChild([&] { RunArb(digits, cores); });
            const Measurement arbOne = InChild([&] { RunArb(digits, 1); });
            row(("Arb const_pi, " + std::to_string(cores) + " threads").c_str(), arbAll);
            row("Arb const_pi, 1 thread", arbOne);
#endif
            row("registers, 2 workers", registers);
            const std::string all = "splitting, " + std::to_string(cores) + " workers";
            row(all.c_str(), splitAll);
            row("splitting, 2 workers", split2);
            row("splitting, 1 worker", split1);
            std::printf("%10d  %-28s %9.2fx\n", digits, "splitting 1 / 2 workers", split1.seconds / split2.seconds);
            std::printf("%10d  %-28s %9.2fx\n", digits, ("splitting 1 / " + std::to_string(cores) + " workers").c_str(),
                        split1.seconds / splitAll.seconds);
#ifdef MACHINPI_BENCH_ARB
            std::printf("%10d  %-28s %9.2fx\n", digits, ("splitting / Arb, " + std::to_string(cores)).c_str(),
                        splitAll.seconds / arbAll.seconds);
#endif
            // The Gegenprobe's own pi, and the hint's estimate from its short run, beside the run itself.
            const Measurement stormer = InChild([&] {
                SetUpHeap();
                const std::atomic<bool> noAbort{false};
                if (!StormerDecimals(digits, 0, {}, noAbort))
                    std::abort();
            });
            row("Stormer's formula (check)", stormer);
            std::printf("%10d  %-28s %9.2fx\n", digits, "check / splitting", stormer.seconds / splitAll.seconds);
            if (const std::int32_t measured = CalibrationDecimals(digits); measured > 0) {
                const Measurement shortRun = InChild([&] { RunMethod(ComputationMethod::Splitting, 0, measured); });
                SplittingTimes times;
                times.Record(measured, cores, shortRun.seconds);
                std::printf("%10d  %-28s %9.3f s from %d decimals in %.3f s: %.2fx the run\n", digits, "hint's estimate",
                            *times.Estimate(digits, cores), measured, shortRun.seconds,
                            *times.Estimate(digits, cores) / splitAll.seconds);
            }
        }
        if (profile) {
            RunMethod(ComputationMethod::Splitting, profileWorkers, digits);
            std::printf("%10d  profile on %zu workers: %-36s %6s %8s %9s %6s\n", digits,
                        profileWorkers == 0 ? cores : profileWorkers, "kind of task", "tasks", "from s", "seconds",
                        "busy");
            // Kinds overlap in time: each row's seconds run from its first task's start to its last one's end.
            double busy = 0;
            for (const TaskKindProfile& kind : LastSplittingProfile()) {
                std::printf("%10d  %-22s %-36s %6zu %8.4f %9.4f %6.2f\n", digits, "", kind.kind, kind.tasks, kind.began,
                            kind.seconds, kind.busyWorkers);
                busy += kind.busyWorkers * kind.seconds;
            }
            std::printf("%10d  %-22s %-36s %6s %8s %9s %6s  busy worker-seconds %.4f\n", digits, "", "all tasks", "", "", "",
                        "", busy);
            const BusyTimeline timeline = LastSplittingTimeline();
            std::printf("%10d  busy workers, each %.0f ms from the start:", digits, timeline.step * 1e3);
            for (std::size_t i = 0; i < timeline.busyWorkers.size(); ++i)
                std::printf("%s%.1f", i % 20 == 0 ? "\n            " : " ", timeline.busyWorkers[i]);
            std::printf("\n");
        }
    }
    // Aborts through every phase of the largest count, on two workers and on
    // all (where the divisions and halvings go by what was made beside the chunks).
    const int largest = counts.back();
    for (const std::size_t workers : {std::size_t{2}, UsableCores()}) {
        if (!compare)
            break;
        double worst = 0, worstAfter = 0;
        for (const double after : {0.2, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 4.0, 6.0})
            if (const double latency = AbortLatency(largest, after, workers); latency > worst) {
                worst = latency;
                worstAfter = after;
            }
        char what[40];
        std::snprintf(what, sizeof what, "abort latency, %zu workers", workers);
        std::printf("%10d  %-28s %9.3f s (longest of aborts at 0.2 to 6 s: at %.1f s)\n", largest, what, worst,
                    worstAfter);
    }
    return 0;
}
