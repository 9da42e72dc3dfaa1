// A run's work as fork-join on oneTBB.
#include "ForkJoin.h"

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>
#include <oneapi/tbb/task_scheduler_observer.h>
#include <oneapi/tbb/version.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <new>
#include <optional>

namespace uMachinPiRegister {

namespace {

namespace tbb = oneapi::tbb;

// The timeline's step, 20 ms in nanoseconds: a few tens of steps for a large run.
constexpr std::int64_t TimelineStep = 20'000'000;

// Each worker, as it enters the run's arena, computes at the priority the
// program asked for (LowerComputePriority).  Not kept on a core of its own,
// as the register method's workers are: with oneTBB, whose idle workers
// steal rather than wait to be woken, it did not pay (1 000 000 decimals on
// all 15 cores of a Zen 3 EPYC took 0.99 times as long pinned, 6 500 000
// 1.01 times, 1 000 000 on 2 cores 1.01 times; medians of paired runs).
class WorkerSetUp : public tbb::task_scheduler_observer {
public:
    explicit WorkerSetUp(tbb::task_arena& arena) : tbb::task_scheduler_observer(arena) { observe(true); }
    ~WorkerSetUp() override { observe(false); }
    void on_scheduler_entry(bool worker) override
    {
        if (worker)
            LowerComputePriority();
    }
};

}  // namespace

const char* SchedulerLibraryVersion()
{
    return TBB_runtime_version();
}

ForkJoin::ForkJoin(std::size_t workers, const std::atomic<bool>& abortFlag,
                   std::function<void(std::string_view)> taskFault)
    : workers_(std::max<std::size_t>(1, workers)), abortFlag_(abortFlag), stop_(abortFlag), taskFault_(std::move(taskFault))
{
}

ForkJoin::~ForkJoin() = default;

std::int64_t ForkJoin::Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ForkJoin::Fault(const char* kind)
{
    if (taskFault_)
        taskFault_(kind);
}

void ForkJoin::Count(const char* kind, std::int64_t began, std::int64_t ended)
{
    std::lock_guard lock(tallyMutex_);
    auto tally = std::find_if(tallies_.begin(), tallies_.end(),
                              [kind](const KindTally& t) { return std::string_view(t.kind) == kind; });
    if (tally == tallies_.end()) {
        tallies_.push_back({kind, 0, 0, began, ended});
        tally = tallies_.end() - 1;
    }
    ++tally->tasks;
    tally->busy += ended - began;
    tally->first = std::min(tally->first, began);
    tally->last = std::max(tally->last, ended);
    for (std::int64_t from = began - started_; from < ended - started_;) {
        const std::size_t step = static_cast<std::size_t>(from / TimelineStep);
        const std::int64_t to = std::min<std::int64_t>(ended - started_, static_cast<std::int64_t>(step + 1) * TimelineStep);
        if (busyByStep_.size() <= step)
            busyByStep_.resize(step + 1);
        busyByStep_[step] += to - from;
        from = to;
    }
}

BusyTimeline ForkJoin::Timeline() const
{
    std::lock_guard lock(tallyMutex_);
    BusyTimeline timeline{static_cast<double>(TimelineStep) * 1e-9, {}};
    for (const std::int64_t busy : busyByStep_)
        timeline.busyWorkers.push_back(static_cast<double>(busy) / static_cast<double>(TimelineStep));
    return timeline;
}

std::vector<TaskKindProfile> ForkJoin::Profile() const
{
    std::lock_guard lock(tallyMutex_);
    std::vector<KindTally> byStart = tallies_;
    std::stable_sort(byStart.begin(), byStart.end(), [](const KindTally& p, const KindTally& q) { return p.first < q.first; });
    std::vector<TaskKindProfile> rows;
    for (const KindTally& tally : byStart) {
        const double seconds = static_cast<double>(tally.last - tally.first) * 1e-9;
        rows.push_back({tally.kind, tally.tasks, static_cast<double>(tally.first - started_) * 1e-9, seconds,
                        seconds > 0 ? static_cast<double>(tally.busy) * 1e-9 / seconds : 0});
    }
    return rows;
}

void ForkJoin::Run(const std::function<void()>& root, const std::function<void()>& pendingEvents, bool onCallingThread)
{
    // The scheduler's threads are the run's: started for it, and joined at its end (finalize).
    tbb::task_scheduler_handle scheduler{tbb::attach{}};
    // The limit outlives the arena and holds until finalize has joined the
    // threads: lowered back first to the default (one thread on a machine of
    // one core), it would leave the run's worker asleep, and finalize would
    // wait for it for ever.
    std::optional<tbb::global_control> parallelism;
    started_ = Now();
    std::exception_ptr failure;
    {
        tbb::task_group_context context;
        try {
            if (pendingEvents)
                pendingEvents();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure && onCallingThread) {
            tbb::task_arena arena(1, 1);
            try {
                arena.execute([&] {
                    tbb::task_group group(context);
                    group.run_and_wait(root);
                });
            } catch (...) {
                failure = std::current_exception();
            }
        } else if (!failure) {
            // The calling thread is not a worker: every slot of the arena is one.
            parallelism.emplace(tbb::global_control::max_allowed_parallelism, workers_ + 1);
            tbb::task_arena arena(static_cast<int>(workers_), 0);
            arena.initialize();
            WorkerSetUp setUp(arena);
            std::mutex mutex;
            std::condition_variable ended;
            bool done = false;
            std::exception_ptr taskFailure;
            arena.enqueue([&] {
                try {
                    tbb::task_group group(context);
                    group.run_and_wait(root);
                } catch (...) {
                    taskFailure = std::current_exception();
                }
                std::lock_guard lock(mutex);
                done = true;
                ended.notify_all();
            });
            std::unique_lock lock(mutex);
            while (!ended.wait_for(lock, PendingEventInterval(), [&] { return done; })) {
                lock.unlock();
                if (!failure && pendingEvents) {
                    try {
                        pendingEvents();
                    } catch (...) {
                        failure = std::current_exception();
                        stop_.Cancel();
                    }
                }
                // Not for a task's failure: that cancels the tasks itself, and
                // a context cancelled before its exception arrives would drop it.
                if (abortFlag_.load() || failure)
                    context.cancel_group_execution();
                lock.lock();
            }
            if (!failure)
                failure = taskFailure;
        }
    }
    // Every worker joined before the run returns; refused (another user of
    // the scheduler still holds it), they stay parked.
    tbb::finalize(scheduler, std::nothrow);
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace uMachinPiRegister
