// The threads of a run, and the calling thread handling pending events while they run.
#include "WorkerScheduler.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#elif defined(__linux__)
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace uMachinPiRegister {

namespace {

// How often the waiting thread handles pending events, in microseconds.
std::atomic<std::int64_t> PendingEventMicroseconds{2000};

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

// With a worker for each core the process may use, worker i stays on the
// i-th of them.  Left to the scheduler, a step's workers were now and then
// woken on one core, that of the thread that woke them, and the second waited
// there for a scheduler tick while the other core idled: 2 to 4 ms after a
// step of one item, in every run by binary splitting on 2 cores of a Zen 3
// EPYC (a virtual machine); such a run of 1 000 000 decimals took 0.96 times
// as long with its workers kept apart.  With fewer workers than cores the
// scheduler places them, as other programs may want some cores.
void KeepOnItsCore(std::size_t worker, std::size_t workers)
{
#ifdef __linux__
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (workers < 2 || sched_getaffinity(0, sizeof allowed, &allowed) != 0 ||
        static_cast<std::size_t>(CPU_COUNT(&allowed)) != workers)
        return;
    std::size_t seen = 0;
    for (int core = 0; core < CPU_SETSIZE; ++core)
        if (CPU_ISSET(core, &allowed) && seen++ == worker) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(core, &one);
            // Refused, the worker runs wherever the scheduler puts it, as before.
            sched_setaffinity(0, sizeof one, &one);
            return;
        }
#else
    (void)worker;
    (void)workers;
#endif
}

std::atomic<bool> BelowTheDesktopAsked{false};
}  // namespace

void SetPendingEventInterval(std::chrono::microseconds interval)
{
    PendingEventMicroseconds.store(std::max<std::int64_t>(1, interval.count()));
}

std::chrono::microseconds PendingEventInterval()
{
    return std::chrono::microseconds(PendingEventMicroseconds.load());
}

void ComputeBelowTheDesktop(bool below)
{
    BelowTheDesktopAsked.store(below);
}

void LowerComputePriority()
{
    if (!BelowTheDesktopAsked.load())
        return;
#if defined(_WIN32)
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
#elif defined(__linux__)
    // Linux gives each thread a nice value of its own; 10 weighs a tenth of
    // the desktop's 0 where both want a core, and nothing where it is idle.
    constexpr int BelowTheDesktop = 10;
    const pid_t thread = static_cast<pid_t>(syscall(SYS_gettid));
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
    if (errno == 0 && now < BelowTheDesktop)
        setpriority(PRIO_PROCESS, static_cast<id_t>(thread), BelowTheDesktop);
#endif
}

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

struct WorkerPool::Shared {
    std::mutex mutex;
    std::condition_variable wake;  // a new step, or the pool closing
    std::condition_variable done;  // a task of the step finished
    std::uint64_t step = 0;
    const std::vector<Task>* tasks = nullptr;
    std::size_t running = 0;
    std::exception_ptr failure;
    bool closing = false;
    std::vector<std::thread> threads;
};

WorkerPool::WorkerPool(std::size_t threads, StopSignal& stop)
    : threads_(std::max<std::size_t>(1, threads)), stop_(stop), shared_(std::make_unique<Shared>())
{
}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard lock(shared_->mutex);
        shared_->closing = true;
    }
    shared_->wake.notify_all();
    for (std::thread& thread : shared_->threads)
        thread.join();
}

void WorkerPool::Start()
{
    Shared& shared = *shared_;
    for (std::size_t worker = shared.threads.size(); worker < threads_; ++worker)
        shared.threads.emplace_back([&shared, &stop = stop_, worker, workers = threads_] {
            LowerComputePriority();
            KeepOnItsCore(worker, workers);
            std::uint64_t seen = 0;
            std::unique_lock lock(shared.mutex);
            for (;;) {
                shared.wake.wait(lock, [&] { return shared.closing || shared.step != seen; });
                if (shared.closing)
                    return;
                seen = shared.step;
                // A worker without a task may wake only after its step is over.
                const Task* task =
                    shared.tasks && worker < shared.tasks->size() ? &(*shared.tasks)[worker] : nullptr;
                if (!task)
                    continue;
                lock.unlock();
                std::exception_ptr error;
                try {
                    (*task)();
                } catch (...) {
                    error = std::current_exception();
                    // The others stop at their next piece of work; none waits for this one.
                    stop.Cancel();
                }
                lock.lock();
                if (error && !shared.failure)
                    shared.failure = error;
                if (--shared.running == 0)
                    shared.done.notify_all();
            }
        });
}

void WorkerPool::Run(const std::vector<Task>& tasks, const Task& pendingEvents)
{
    Shared& shared = *shared_;
    // A thread that cannot be started leaves by its exception; those started are joined with the pool.
    if (tasks.size() > threads_)
        throw std::logic_error("WorkerPool::Run: more tasks than workers");
    Start();
    {
        std::lock_guard lock(shared.mutex);
        shared.tasks = &tasks;
        shared.running = std::min(tasks.size(), threads_);
        shared.failure = nullptr;
        ++shared.step;
    }
    shared.wake.notify_all();
    std::exception_ptr eventFailure;
    auto handleEvents = [&] {
        if (!pendingEvents || eventFailure)
            return;
        try {
            pendingEvents();
        } catch (...) {
            // The workers stop as for an abort; the tasks they hold stay valid until they have.
            eventFailure = std::current_exception();
            stop_.Cancel();
        }
    };
    handleEvents();
    {
        std::unique_lock lock(shared.mutex);
        while (shared.running > 0) {
            shared.done.wait_for(lock, PendingEventInterval());
            if (shared.running > 0) {
                lock.unlock();
                handleEvents();
                lock.lock();
            }
        }
        shared.tasks = nullptr;
    }
    if (eventFailure)
        std::rethrow_exception(eventFailure);
    if (shared.failure)
        std::rethrow_exception(shared.failure);
}

void RunWhileHandlingEvents(const std::vector<Task>& tasks, const Task& pendingEvents, bool onCallingThread,
                            StopSignal& stop, WorkerPool* pool)
{
    if (!onCallingThread && pool && tasks.size() <= pool->Threads()) {
        pool->Run(tasks, pendingEvents);
        return;
    }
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
            LowerComputePriority();
            std::exception_ptr error;
            try {
                task();
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard lock(mutex);
            if (error) {
                // The others stop at their next piece of work; none waits for this one.
                stop.Cancel();
                if (!failure)
                    failure = error;
            }
            --running;
            finished.notify_all();
        });
    if (pendingEvents)
        pendingEvents();
    {
        std::unique_lock lock(mutex);
        while (running > 0) {
            finished.wait_for(lock, PendingEventInterval());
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
                const Task& pendingEvents, bool onCallingThread, StopSignal& stop, WorkerPool* pool)
{
    std::atomic<std::size_t> next{0};
    const Task worker = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < count;)
            item(i);
    };
    RunWhileHandlingEvents(std::vector<Task>(std::max<std::size_t>(1, workers), worker), pendingEvents, onCallingThread,
                           stop, pool);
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
