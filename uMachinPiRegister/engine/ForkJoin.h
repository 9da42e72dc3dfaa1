// A run's work as fork-join on oneTBB: a root task on the run's workers,
// branches side by side within it, and every piece of work as a task of a
// named kind, which the run's profile counts and times.
//
// The algorithm says what runs beside what (Beside, For) and what a piece of
// work is (Do); where a task runs, when, and how the run stops or fails is
// decided here.
#pragma once

#include "TaskProfile.h"
#include "WorkerScheduler.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/parallel_invoke.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace uMachinPiRegister {

// The version of oneTBB the runs are scheduled by, as it reports it.
const char* SchedulerLibraryVersion();

class ForkJoin {
public:
    // A run on `workers` threads of its own, none of them the calling one.
    // `taskFault`, if set, is called first in every task with its kind (for
    // tests that make a task throw).
    ForkJoin(std::size_t workers, const std::atomic<bool>& abortFlag,
             std::function<void(std::string_view kind)> taskFault = {});
    ~ForkJoin();
    ForkJoin(const ForkJoin&) = delete;
    ForkJoin& operator=(const ForkJoin&) = delete;

    std::size_t Workers() const { return workers_; }
    // Set once the user aborted or a task failed: the work still running
    // looks at it between its GMP calls, and no further task starts.
    const StopSignal& Stop() const { return stop_; }
    bool Stopped() const { return stop_.Requested(); }

    // `root` on the run's workers while the calling thread handles pending
    // events, once at once (so that the status is painted) and then every
    // PendingEventInterval(); an abort seen there cancels the tasks not yet
    // started.  Returns once every task has ended and the workers are gone.
    // The first exception of a task, or of `pendingEvents`, is rethrown then.
    // With onCallingThread (work too small to pay for threads) root runs on
    // the calling thread after that first round, with no other thread.
    void Run(const std::function<void()>& root, const std::function<void()>& pendingEvents, bool onCallingThread);

    // The branches side by side; returns once each has ended.
    template <class... Branches>
    void Beside(Branches&&... branches)
    {
        oneapi::tbb::parallel_invoke(std::forward<Branches>(branches)...);
    }

    // `branch` beside the rest of the run, on this thread and those that
    // take its tasks: while it waits for one of them, this thread takes
    // only its tasks, never one of the rest, which could keep it for long
    // (a whole subtree of a series) while what waits for the branch idles.
    template <class Branch>
    void Isolated(const Branch& branch)
    {
        oneapi::tbb::this_task_arena::isolate(branch);
    }

    // Branches 0 .. count-1 side by side (each of them no task itself, but
    // the tasks it makes); returns once each has ended.
    template <class Branch>
    void Each(std::size_t count, const Branch& branch)
    {
        if (count == 1)
            branch(std::size_t{0});
        else
            EachItem(count, branch);
    }

    // One piece of work of `kind` on this thread, counted and timed; not
    // started once the run stopped.
    template <class Work>
    void Do(const char* kind, Work&& work)
    {
        if (Stopped())
            return;
        const std::int64_t began = Now();
        try {
            Fault(kind);
            std::forward<Work>(work)();
        } catch (...) {
            // The work still running leaves at its next look, and the exception goes up the tree.
            stop_.Cancel();
            throw;
        }
        Count(kind, began, Now());
    }

    // Items 0 .. count-1 of `kind` side by side, each a piece of work.
    template <class Item>
    void For(const char* kind, std::size_t count, const Item& item)
    {
        if (count == 1) {
            Do(kind, [&] { item(std::size_t{0}); });
            return;
        }
        EachItem(count, [&](std::size_t i) { Do(kind, [&] { item(i); }); });
    }

    // The run's tasks by kind, in the order the kinds first ran.
    std::vector<TaskKindProfile> Profile() const;
    // The workers busy with tasks over the run, step by step.
    BusyTimeline Timeline() const;

private:
    // Every item a task of its own, whatever the count: the same tasks every run.
    template <class Body>
    static void EachItem(std::size_t count, const Body& body)
    {
        oneapi::tbb::parallel_for(
            oneapi::tbb::blocked_range<std::size_t>(0, count, 1),
            [&](const oneapi::tbb::blocked_range<std::size_t>& items) {
                for (std::size_t i = items.begin(); i != items.end(); ++i)
                    body(i);
            },
            oneapi::tbb::simple_partitioner());
    }
    struct KindTally {
        const char* kind;
        std::size_t tasks = 0;
        std::int64_t busy = 0, first = 0, last = 0;
    };
    static std::int64_t Now();
    void Fault(const char* kind);
    void Count(const char* kind, std::int64_t began, std::int64_t ended);

    const std::size_t workers_;
    const std::atomic<bool>& abortFlag_;
    StopSignal stop_;
    std::function<void(std::string_view)> taskFault_;
    std::int64_t started_ = 0;
    mutable std::mutex tallyMutex_;
    std::vector<KindTally> tallies_;
    // Busy nanoseconds in each TimelineStep from the run's start.
    std::vector<std::int64_t> busyByStep_;
};

}  // namespace uMachinPiRegister
