// The threads of a run, and the calling thread handling pending events while they run.
#include "WorkerScheduler.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#ifdef __linux__
#include <sched.h>
#endif

namespace uMachinPiRegister {

namespace {

// How often the waiting thread handles pending events.
constexpr auto PendingEventInterval = std::chrono::milliseconds(2);

// The threads of one round of tasks.  However the round is left (the tasks
// done, or an exception of the calling thread, a thread that could not be
// started included), the workers are told to stop and joined before it
// returns, so no thread outlives the round.
class WorkerRound {
public:
    explicit WorkerRound(StopSignal& stop) : stop_(stop) {}
    ~WorkerRound()
    {
        if (!threads_.empty())
            stop_.Cancel();
        JoinAll();
    }
    WorkerRound(const WorkerRound&) = delete;
    WorkerRound& operator=(const WorkerRound&) = delete;

    template <class Body>
    void Start(Body&& body)
    {
        threads_.emplace_back(std::forward<Body>(body));
    }
    void JoinAll()
    {
        for (std::thread& thread : threads_)
            if (thread.joinable())
                thread.join();
        threads_.clear();
    }

private:
    StopSignal& stop_;
    std::vector<std::thread> threads_;
};

}  // namespace

std::size_t UsableCores()
{
#ifdef __linux__
    // The affinity mask: a run pinned to fewer cores, or in a container with
    // a CPU set, uses that many.
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0)
        return static_cast<std::size_t>(CPU_COUNT(&cores));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

std::size_t WorkerThreads(std::size_t tasks, std::size_t requested)
{
    return std::max<std::size_t>(1, std::min(requested == 0 ? UsableCores() : requested, tasks));
}

void RunWhileHandlingEvents(const std::vector<Task>& tasks, const Task& pendingEvents, bool onCallingThread,
                            StopSignal& stop)
{
    if (onCallingThread) {
        if (pendingEvents)
            pendingEvents();
        for (const auto& task : tasks)
            task();
        return;
    }
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t running = tasks.size();
    std::exception_ptr failure;
    // Declared after what the threads use, so it joins them before that goes.
    WorkerRound round(stop);
    for (const auto& task : tasks)
        round.Start([&, task] {
            std::exception_ptr error;
            try {
                task();
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard lock(mutex);
            if (error && !failure)
                failure = error;
            --running;
            finished.notify_all();
        });
    if (pendingEvents)
        pendingEvents();
    {
        std::unique_lock lock(mutex);
        while (running > 0) {
            finished.wait_for(lock, PendingEventInterval);
            if (running > 0 && pendingEvents) {
                lock.unlock();
                pendingEvents();
                lock.lock();
            }
        }
    }
    round.JoinAll();
    if (failure)
        std::rethrow_exception(failure);
}

std::vector<Task> OnWorkers(std::vector<Task> tasks, std::size_t requested)
{
    const std::size_t threads = WorkerThreads(tasks.size(), requested);
    if (threads >= tasks.size())
        return tasks;
    std::vector<Task> grouped;
    for (std::size_t first = 0; first < threads; ++first)
        grouped.push_back([tasks, first, threads] {
            for (std::size_t i = first; i < tasks.size(); i += threads)
                tasks[i]();
        });
    return grouped;
}

void RunInOrder(std::size_t count, std::size_t workers, const std::function<void(std::size_t)>& item,
                const Task& pendingEvents, bool onCallingThread, StopSignal& stop)
{
    std::atomic<std::size_t> next{0};
    const Task worker = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < count;)
            item(i);
    };
    RunWhileHandlingEvents(std::vector<Task>(std::max<std::size_t>(1, workers), worker), pendingEvents, onCallingThread,
                           stop);
}

std::vector<TurnItem> InTurns(const std::vector<std::size_t>& lengths)
{
    std::vector<TurnItem> order;
    const std::size_t longest = lengths.empty() ? 0 : *std::max_element(lengths.begin(), lengths.end());
    for (std::size_t turn = 0; turn < longest; ++turn)
        for (std::size_t sequence = 0; sequence < lengths.size(); ++sequence)
            if (turn < lengths[sequence])
                order.push_back({sequence, turn});
    return order;
}

}  // namespace uMachinPiRegister
