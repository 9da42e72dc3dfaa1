// The threads of a run: how many, which task each takes in which turn, and the
// calling thread handling pending events while they run.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace uMachinPiRegister {

// What tells the workers to stop before their next piece of work: the user's
// abort, or the calling thread leaving by an exception while they run.
class StopSignal {
public:
    explicit StopSignal(const std::atomic<bool>& abortFlag) : abortFlag_(abortFlag) {}
    bool Requested() const
    {
        return abortFlag_.load(std::memory_order_relaxed) || cancelled_.load(std::memory_order_relaxed);
    }
    void Cancel() { cancelled_.store(true, std::memory_order_relaxed); }

private:
    const std::atomic<bool>& abortFlag_;
    std::atomic<bool> cancelled_{false};
};

// Called first on every thread that computes beside the calling thread:
// where the program has asked for it (the window, at its start), it runs
// below the desktop's priority (Linux: nice 10; Windows:
// THREAD_PRIORITY_BELOW_NORMAL), so that the window, the display server and
// a screen reader are answered at once while every idle cycle still goes to
// the run.  Refused, the thread keeps its priority.  The companion and the
// tests compute at the priority they were started with.
void LowerComputePriority();
void ComputeBelowTheDesktop(bool below);

// How often a calling thread that waits for its workers handles pending
// events: every 2 ms by default.  A screen reader asks the window dozens of
// questions for one key, one at a time, each waiting for the next round of
// events; the window asks for 0.2 ms while one is active.  With Orca 43
// during a 2 000 000-decimal register run on 15 cores, a Tab was spoken
// 0.46-0.53 s after the key at 2 ms (up to 1.7 s), 0.1 s at 0.2 ms.
void SetPendingEventInterval(std::chrono::microseconds interval);
std::chrono::microseconds PendingEventInterval();

// The cores the process may use: on Linux those of its CPU affinity mask,
// elsewhere std::thread::hardware_concurrency; at least 1.
std::size_t UsableCores();

// The threads for `tasks` tasks: `requested` (0 for one per usable core),
// at most one per task, at least one.
std::size_t WorkerThreads(std::size_t tasks, std::size_t requested);

using Task = std::function<void()>;

// The worker threads of one run: started when first asked for, parked
// between the run's steps (on a condition variable, no spinning), and joined
// when the pool goes, whichever way the run is left.  Every step of both
// methods runs on them, so a run starts its threads once, not once a step.
// With a worker for each core the process may use, each stays on a core of
// its own (on Linux).
class WorkerPool {
public:
    WorkerPool(std::size_t threads, StopSignal& stop);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    std::size_t Threads() const { return threads_; }

    // Task i on worker i (at most Threads() tasks: more throw
    // std::logic_error before any runs) while the calling thread
    // handles pending events, once at once and then every few milliseconds;
    // returns when every task is done.  A task's exception stops the others
    // (as an abort does) and is rethrown here once they are done; so is an
    // exception of the pending-event routine.
    void Run(const std::vector<Task>& tasks, const Task& pendingEvents);

private:
    struct Shared;
    void Start();

    std::size_t threads_;
    StopSignal& stop_;
    std::unique_ptr<Shared> shared_;
};

// Runs the tasks on threads of their own while the calling thread handles
// pending events: once at once, so the status is painted, then every few
// milliseconds.  With onCallingThread (for work too small to pay for threads) they run
// on the calling thread after that first round.  An exception of a task is
// rethrown here; an exception of the pending-event routine stops the workers
// (as an abort does), and leaves once they are joined.  No thread outlives it.
// With a pool that has a worker for each task, on the pool's workers.
void RunWhileHandlingEvents(const std::vector<Task>& tasks, const Task& pendingEvents, bool onCallingThread,
                            StopSignal& stop, WorkerPool* pool = nullptr);

// The tasks grouped for WorkerThreads(tasks.size(), requested) threads: with
// fewer workers than tasks, a thread takes every so-many-th task in turn.
std::vector<Task> OnWorkers(std::vector<Task> tasks, std::size_t requested);

// Items 0 .. count-1 on `workers` threads (as RunWhileHandlingEvents), each
// thread taking the lowest item not yet taken: an item is started only after
// every item below it.
void RunInOrder(std::size_t count, std::size_t workers, const std::function<void(std::size_t)>& item,
                const Task& pendingEvents, bool onCallingThread, StopSignal& stop, WorkerPool* pool = nullptr);

// The turn order of several sequences of work: item 0 of each sequence, then
// item 1 of each that has one, and so on; as {sequence, item} pairs.
struct TurnItem {
    std::size_t sequence;
    std::size_t item;
};
std::vector<TurnItem> InTurns(const std::vector<std::size_t>& lengths);

}  // namespace uMachinPiRegister
