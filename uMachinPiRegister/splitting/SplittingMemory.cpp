// How much memory a run by binary splitting takes, and how much the process can get.
#include "SplittingMemory.h"

#include <gmp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#endif

namespace uMachinPiRegister {

namespace {

// Bytes per decimal at the peak of a run on 1, 2, 3 and 4 workers: the
// peaks above the process's start measured at 3 000 000 and 6 500 000
// decimals (1 worker: 8.9 and 10.4 bytes; 2: 15.3 to 17.3 and 16.8; 3:
// 19.0 and 19.0; 4: 26.7 to 27.3 and 27.7; from 4 workers on, the
// divisions by planned reciprocals hold those beside the series), each the
// largest with a margin for the runs whose merges meet at other times.
// Each worker beyond four adds 2 bytes: 8 workers took 33.7 to 36.8 at
// 3 000 000 and 32.7 at 6 500 000.
constexpr std::array<double, 4> BytesPerDecimalUpToFour = {10.5, 18.5, 22.0, 31.0};
constexpr double BytesPerDecimalPerWorkerBeyondFour = 2.0;
static_assert(BytesPerDecimalUpToFour[3] + 4 * BytesPerDecimalPerWorkerBeyondFour >= 36.8 * 1.05,
              "8 workers: at least the largest measured peak with a margin");
// What every run takes beside its numbers: the sieve's table, the plan,
// the progress.
constexpr std::uint64_t RunBytes = 2u << 20;
// A thread's stack at the system's default (Linux: 8 MiB; Windows reserves
// 2 MiB), and glibc's arena for a thread that allocates: a heap of twice
// the largest mapping threshold, 2 * 32 MiB on 64-bit systems.  Measured:
// 8 workers at 6 500 000 decimals mapped 840 MB at their peak for 223 MB
// resident.
constexpr std::uint64_t ThreadStackBytes = 8u << 20;
// Beside the threads' reservations, the heap maps a quarter more than it
// holds at the peak: freed blocks it keeps between GMP's temporaries (1
// worker at 6 500 000 decimals: 163 MB mapped at the peak, 72 MB of them
// the thread's, for 78 MB resident).
constexpr std::uint64_t MappedOverResidentDivisor = 4;
#ifdef __GLIBC__
constexpr std::uint64_t ThreadArenaBytes = 64u << 20;
#else
constexpr std::uint64_t ThreadArenaBytes = 0;
#endif

double BytesPerDecimal(std::size_t workers)
{
    if (workers <= BytesPerDecimalUpToFour.size())
        return BytesPerDecimalUpToFour[std::max<std::size_t>(workers, 1) - 1];
    return BytesPerDecimalUpToFour.back() +
           BytesPerDecimalPerWorkerBeyondFour * static_cast<double>(workers - BytesPerDecimalUpToFour.size());
}

#ifndef _WIN32
// A "Name: value kB" line of a /proc file, in bytes; 0 where it is not there.
std::uint64_t ProcKilobytes(const char* path, const char* name)
{
    std::FILE* file = std::fopen(path, "r");
    if (!file)
        return 0;
    char line[256];
    unsigned long long kilobytes = 0;
    const std::size_t length = std::strlen(name);
    while (std::fgets(line, sizeof line, file))
        if (std::strncmp(line, name, length) == 0 && std::sscanf(line + length, ": %llu kB", &kilobytes) == 1)
            break;
    std::fclose(file);
    return kilobytes * 1024;
}
#endif

std::atomic<OutOfMemoryHandler> Handler{nullptr};

[[noreturn]] void OutOfMemory()
{
    if (const OutOfMemoryHandler handler = Handler.load())
        handler();
    std::fputs("GNU MP: Cannot allocate memory\n", stderr);
    std::abort();
}

void* Allocate(std::size_t bytes)
{
    void* block = std::malloc(bytes);
    if (!block)
        OutOfMemory();
    return block;
}

void* Reallocate(void* block, std::size_t, std::size_t bytes)
{
    void* moved = std::realloc(block, bytes);
    if (!moved)
        OutOfMemory();
    return moved;
}

void Free(void* block, std::size_t)
{
    std::free(block);
}

}  // namespace

std::uint64_t SplittingPeakBytes(std::size_t decimals, std::size_t workers)
{
    return RunBytes + static_cast<std::uint64_t>(BytesPerDecimal(workers) * static_cast<double>(decimals));
}

std::uint64_t ThreadsAddressSpaceBytes(std::size_t threads)
{
    return (ThreadStackBytes + ThreadArenaBytes) * threads;
}

AvailableMemory AvailableNow()
{
    constexpr std::uint64_t Unknown = std::numeric_limits<std::uint64_t>::max();
    AvailableMemory available{Unknown, Unknown};
#ifdef _WIN32
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status)) {
        available.memory = std::min<std::uint64_t>(status.ullAvailPhys, status.ullAvailPageFile);
        available.addressSpace = status.ullAvailVirtual;
    }
#else
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const std::uint64_t mapped = ProcKilobytes("/proc/self/status", "VmSize");
        available.addressSpace = limit.rlim_cur > mapped ? limit.rlim_cur - mapped : 0;
    }
    if (const std::uint64_t free = ProcKilobytes("/proc/meminfo", "MemAvailable"); free > 0)
        available.memory = free;
#endif
    return available;
}

std::size_t WorkersThatFit(std::size_t decimals, std::size_t workers, const AvailableMemory& available,
                           const std::function<std::size_t(std::size_t workers)>& threadsOf)
{
    for (std::size_t fit = workers; fit >= 1; --fit) {
        const std::uint64_t peak = SplittingPeakBytes(decimals, fit);
        const std::uint64_t mapped = peak + peak / MappedOverResidentDivisor;
        if (peak <= available.memory && mapped <= available.addressSpace &&
            ThreadsAddressSpaceBytes(threadsOf(fit)) <= available.addressSpace - mapped)
            return fit;
    }
    return 0;
}

void SetGmpOutOfMemoryHandler(OutOfMemoryHandler handler)
{
    Handler.store(handler);
    if (handler)
        mp_set_memory_functions(Allocate, Reallocate, Free);
    else
        mp_set_memory_functions(nullptr, nullptr, nullptr);
}

}  // namespace uMachinPiRegister
