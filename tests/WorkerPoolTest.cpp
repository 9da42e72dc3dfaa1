// The run's pool of workers: each step's tasks on its parked threads, the
// calling thread handling events, and every thread joined however the run ends.
#include "TestSupport.h"
#include "WorkerScheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

using namespace uMachinPiRegister;

struct PoolRow {
    const char* name;
    std::size_t threads;
    std::size_t steps;
    // Which task of which step throws (none when step is beyond the steps),
    // and whether the pending-event routine throws instead.
    std::size_t throwingStep;
    std::size_t throwingTask;
    bool hookThrows;
    bool abortInStep1;
};

class Pool : public ::testing::TestWithParam<PoolRow> {};

TEST_P(Pool, RunsEveryStepOnTheSameThreadsAndJoinsThemHoweverItEnds)
{
    const PoolRow& row = GetParam();
    const int before = testsupport::ThreadsOfThisProcess();
    std::atomic<bool> abortFlag{false};
    std::atomic<int> done{0};
    std::optional<std::string> failure;
    std::vector<std::thread::id> ids(row.threads);
    bool sameThreads = true;
    {
        StopSignal stop(abortFlag);
        WorkerPool pool(row.threads, stop);
        try {
            for (std::size_t step = 0; step < row.steps; ++step) {
                std::vector<Task> tasks;
                for (std::size_t t = 0; t < row.threads; ++t)
                    tasks.push_back([&, step, t] {
                        if (step == 0)
                            ids[t] = std::this_thread::get_id();
                        else if (ids[t] != std::this_thread::get_id())
                            sameThreads = false;
                        if (step == row.throwingStep && t == row.throwingTask)
                            throw std::runtime_error("task");
                        if (row.abortInStep1 && step == 1 && t == 0)
                            abortFlag = true;
                        // The others wait for a stop: without one, a task that threw leaves them waiting for good.
                        if (step == row.throwingStep || ((row.abortInStep1 || row.hookThrows) && step == 1))
                            while (!stop.Requested())
                                std::this_thread::yield();
                        ++done;
                    });
                int calls = 0;
                pool.Run(tasks, [&] {
                    if (row.hookThrows && step == 1 && ++calls == 2)
                        throw std::runtime_error("hook");
                });
                if (step == 1 && row.hookThrows)
                    break;
                if (stop.Requested())
                    break;
            }
        } catch (const std::runtime_error& error) {
            failure = error.what();
        }
    }
    if (row.throwingStep < row.steps) {
        EXPECT_EQ(failure, std::optional<std::string>("task"));
    } else if (row.hookThrows) {
        EXPECT_EQ(failure, std::optional<std::string>("hook"));
    } else {
        EXPECT_FALSE(failure);
    }
    EXPECT_TRUE(sameThreads) << "a step started threads of its own";
    if (!row.hookThrows && row.throwingStep >= row.steps && !row.abortInStep1) {
        EXPECT_EQ(done.load(), static_cast<int>(row.threads * row.steps));
    }
    if (before >= 0) {
        EXPECT_TRUE(testsupport::ThreadsSettleAt(before));
    }
}

constexpr std::size_t None = 1000;

INSTANTIATE_TEST_SUITE_P(
    Table, Pool,
    ::testing::Values(PoolRow{"one_thread_many_steps", 1, 30, None, 0, false, false},
                      PoolRow{"eight_threads_many_steps", 8, 30, None, 0, false, false},
                      PoolRow{"a_task_throws_the_others_stop", 4, 5, 2, 3, false, false},
                      PoolRow{"the_first_task_throws", 3, 3, 0, 0, false, false},
                      PoolRow{"the_hook_throws", 4, 5, None, 0, true, false},
                      PoolRow{"an_abort_in_a_step", 8, 5, None, 0, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Pool, TakesFewerTasksThanThreadsAndStartsNothingUnasked)
{
    const int before = testsupport::ThreadsOfThisProcess();
    std::atomic<bool> abortFlag{false};
    StopSignal stop(abortFlag);
    std::atomic<int> done{0};
    {
        WorkerPool pool(6, stop);
        if (before >= 0) {
            EXPECT_EQ(testsupport::ThreadsOfThisProcess(), before);  // none before its first step
        }
        pool.Run(std::vector<Task>(2, [&] { ++done; }), {});
        pool.Run(std::vector<Task>(6, [&] { ++done; }), {});
    }
    EXPECT_EQ(done.load(), 8);
    if (before >= 0) {
        EXPECT_TRUE(testsupport::ThreadsSettleAt(before));
    }
}

#ifdef __linux__
// Where the window asks for it, the workers compute below the desktop's
// priority, the calling thread stays where it was; a worker already lower stays lower.
TEST(Pool, WorkersRunBelowTheCallingThreadsPriority)
{
    std::atomic<bool> abortFlag{false};
    StopSignal stop(abortFlag);
    const auto niceOfThisThread = [] {
        errno = 0;
        return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
    };
    const int caller = niceOfThisThread();
    std::vector<int> workers(3, -100);
    ComputeBelowTheDesktop(true);  // as the window asks at its start
    {
        WorkerPool pool(3, stop);
        std::vector<Task> tasks;
        for (int& nice : workers)
            tasks.push_back([&nice, &niceOfThisThread] { nice = niceOfThisThread(); });
        pool.Run(tasks, {});
    }
    ComputeBelowTheDesktop(false);
    for (const int nice : workers)
        EXPECT_EQ(nice, std::max(caller, 10));
    EXPECT_EQ(niceOfThisThread(), caller);
    // Not asked for (the companion): the workers keep the caller's priority.
    {
        WorkerPool pool(1, stop);
        int nice = -100;
        pool.Run({[&] { nice = niceOfThisThread(); }}, {});
        EXPECT_EQ(nice, caller);
    }
}
#endif

// More tasks than workers is the caller's fault: refused before any runs,
// where the pool used to run the first ones and skip the rest unseen.
TEST(Pool, RefusesMoreTasksThanThreadsAndRunsNone)
{
    std::atomic<bool> abortFlag{false};
    StopSignal stop(abortFlag);
    std::atomic<int> done{0};
    WorkerPool pool(3, stop);
    EXPECT_THROW(pool.Run(std::vector<Task>(4, [&] { ++done; }), {}), std::logic_error);
    EXPECT_EQ(done.load(), 0);
    pool.Run(std::vector<Task>(3, [&] { ++done; }), {});
    EXPECT_EQ(done.load(), 3);
}

#ifdef __linux__
// Each worker's cores, as its affinity mask has them, from one step.
std::vector<std::vector<int>> CoresOfWorkers(std::size_t threads)
{
    std::atomic<bool> abortFlag{false};
    StopSignal stop(abortFlag);
    WorkerPool pool(threads, stop);
    std::vector<std::vector<int>> cores(threads);
    std::vector<Task> tasks;
    for (std::size_t t = 0; t < threads; ++t)
        tasks.push_back([&cores, t] {
            cpu_set_t mask;
            CPU_ZERO(&mask);
            if (sched_getaffinity(0, sizeof mask, &mask) == 0)
                for (int core = 0; core < CPU_SETSIZE; ++core)
                    if (CPU_ISSET(core, &mask))
                        cores[t].push_back(core);
        });
    pool.Run(tasks, {});
    return cores;
}

// A worker for each usable core: each on a core of its own, so that no two
// wait on one core while another idles.  Fewer workers: the scheduler places them.
TEST(Pool, KeepsAWorkerOnEachCoreOnlyWhereItHasOneForEach)
{
    const std::size_t cores = UsableCores();
    if (cores < 2)
        GTEST_SKIP() << "one usable core";
    const std::vector<std::vector<int>> apart = CoresOfWorkers(cores);
    std::vector<int> taken;
    for (const std::vector<int>& worker : apart) {
        ASSERT_EQ(worker.size(), 1u);
        taken.push_back(worker.front());
    }
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(std::adjacent_find(taken.begin(), taken.end()), taken.end()) << "two workers on one core";
    for (const std::vector<int>& worker : CoresOfWorkers(cores - 1))
        EXPECT_EQ(worker.size(), cores);
}
#endif

}  // namespace
