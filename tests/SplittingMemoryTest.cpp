// How much memory a run by binary splitting takes: the rule that picks its
// workers, and the estimate against the peaks of real runs.
#include "ProcessMemory.h"
#include "SplittingMemory.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#if defined(__GLIBC__)
#include "MachinPi.h"
#include "PiText.h"
#include <sys/resource.h>
#endif
#if defined(__linux__) && defined(MACHINPI_COMPANION)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace {

using namespace uMachinPiRegister;

constexpr std::uint64_t Unknown = std::numeric_limits<std::uint64_t>::max();
constexpr std::size_t SixAndAHalfMillion = 6'500'000;

std::size_t Workers(std::size_t workers)
{
    return workers;
}

struct FitRow {
    const char* name;
    std::size_t wanted;
    AvailableMemory available;
    std::size_t expected;
};

// Memory for exactly w workers' run, or address space for it and its threads.
std::uint64_t MemoryFor(std::size_t workers)
{
    return SplittingPeakBytes(SixAndAHalfMillion, workers);
}
std::uint64_t AddressSpaceFor(std::size_t workers)
{
    const std::uint64_t peak = MemoryFor(workers);
    return peak + peak / 4 + ThreadsAddressSpaceBytes(workers);
}

class WorkersThatFitRule : public ::testing::TestWithParam<FitRow> {};

TEST_P(WorkersThatFitRule, TakesTheMostWorkersThatFitAndNoneWhereOneDoesNot)
{
    const FitRow& row = GetParam();
    EXPECT_EQ(WorkersThatFit(row.wanted, row.available, MemoryFor, Workers), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WorkersThatFitRule,
    ::testing::Values(FitRow{"nothing_known", 8, {Unknown, Unknown}, 8},
                      FitRow{"memory_for_exactly_three", 8, {MemoryFor(3), Unknown}, 3},
                      FitRow{"a_byte_short_of_three", 8, {MemoryFor(3) - 1, Unknown}, 2},
                      // the threads' stacks and arenas count only against the address space
                      FitRow{"address_space_for_exactly_two", 8, {Unknown, AddressSpaceFor(2)}, 2},
                      FitRow{"address_space_a_byte_short_of_one", 8, {Unknown, AddressSpaceFor(1) - 1}, 0},
                      FitRow{"the_lesser_of_the_two_limits", 8, {MemoryFor(5), AddressSpaceFor(4)}, 4},
                      FitRow{"never_more_than_wanted", 2, {Unknown, Unknown}, 2},
                      FitRow{"no_memory_at_all", 8, {0, 0}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// More workers never take less memory; the rule's search relies on it.
TEST(SplittingPeak, GrowsWithTheWorkersAndTheDecimals)
{
    for (std::size_t workers = 1; workers < 64; ++workers) {
        EXPECT_LT(SplittingPeakBytes(1'000'000, workers), SplittingPeakBytes(1'000'000, workers + 1)) << workers;
        EXPECT_LT(SplittingPeakBytes(1'000'000, workers), SplittingPeakBytes(2'000'000, workers)) << workers;
    }
}

#if defined(__GLIBC__)
// What a large run on many workers left resident once its result was taken
// and the freed memory trimmed, against what it added at its peak: by
// glibc's defaults each worker's arena kept tens of megabytes atop it,
// which the trim cannot give back (117 MB of 206 MB at 6 500 000 decimals
// on 8 workers); with the heap set up, at most 8 MiB an arena (12 to 33 MB
// of 165 to 177 MB in six runs).
TEST(HeapAfterARun, TheTrimGivesBackMostOfWhatALargeRunTook)
{
    if (testsupport::AddressSanitizerOn || testsupport::ThreadSanitizerOn) {
        GTEST_SKIP() << "a sanitizer's own allocator is not glibc's";
    }
    SetUpHeap();
    const double before = ResidentMegabytes();
    Init(std::to_string(SixAndAHalfMillion));
    Berechnung(RunOptions{.Method = ComputationMethod::Splitting, .Engine = {.Workers = 8}});
    ASSERT_GT(PiText().size(), SixAndAHalfMillion);
    ReleaseRegisters();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double peak = static_cast<double>(usage.ru_maxrss) / 1024;
    ReturnFreedHeapMemory();
    const double kept = ResidentMegabytes() - before;
    EXPECT_LT(kept, (peak - before) / 3) << kept << " MB kept of " << peak - before << " MB at the peak";
}
#endif

#if defined(__linux__) && defined(MACHINPI_COMPANION)
// The peak resident memory of a whole companion run, in bytes.
std::uint64_t PeakOfCompanionRun(std::size_t decimals, std::size_t workers)
{
    const std::string digits = std::to_string(decimals), threads = std::to_string(workers);
    const char* argv[] = {MACHINPI_COMPANION, digits.c_str(), "--method", "splitting", "--threads", threads.c_str(),
                          nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, MACHINPI_COMPANION, &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return 0;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return 0;
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

struct PeakRow {
    std::size_t decimals;
    std::size_t workers;
    bool tight;  // the estimate close above the measured peak, where the memory is large enough to matter
};

class SplittingPeakEstimate : public ::testing::TestWithParam<PeakRow> {};

// The estimate lies above what a whole run took beyond the process's
// start, never below it (a run it admits would fail), and not far above.
TEST_P(SplittingPeakEstimate, BoundsTheMeasuredPeakFromAbove)
{
    if (testsupport::AddressSanitizerOn || testsupport::ThreadSanitizerOn) {
        GTEST_SKIP() << "a sanitizer's own memory is not the run's";
    }
    const PeakRow& row = GetParam();
    const std::uint64_t start = PeakOfCompanionRun(0, 1);
    const std::uint64_t peak = PeakOfCompanionRun(row.decimals, row.workers);
    ASSERT_GT(start, 0u);
    ASSERT_GT(peak, start);
    const double measured = static_cast<double>(peak - start);
    const double estimate = static_cast<double>(SplittingPeakBytes(row.decimals, row.workers));
    EXPECT_GE(estimate, measured) << row.decimals << " decimals on " << row.workers << " workers";
    // One worker's peak is the same every run on one CPU, but GMP's scratch
    // memory follows its thresholds for the CPU (8.9 bytes a decimal on a
    // Zen 3, 12.5 on a Zen 5 at 3 000 000 decimals, which the estimate
    // covers); several workers' peak moves with when their merges meet, by a
    // fifth and more.
    if (row.tight) {
        EXPECT_LE(estimate, 1.6 * measured)
            << row.decimals << " decimals on " << row.workers << " workers";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SplittingPeakEstimate,
                         ::testing::Values(PeakRow{1'000'000, 1, false}, PeakRow{1'000'000, 8, false},
                                           PeakRow{3'000'000, 1, true}, PeakRow{3'000'000, 2, true},
                                           PeakRow{3'000'000, 3, true}, PeakRow{3'000'000, 4, true},
                                           PeakRow{3'000'000, 8, true}),
                         [](const auto& info) {
                             return std::to_string(info.param.decimals) + "_on_" + std::to_string(info.param.workers);
                         });
#endif

}  // namespace
