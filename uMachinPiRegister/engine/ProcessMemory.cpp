// How much memory the process can still get, and how many workers a run fits.
#include "ProcessMemory.h"

#include <new>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace uMachinPiRegister {

namespace {

// A thread's stack at the system's default (Linux: 8 MiB; Windows reserves
// 2 MiB), and glibc's arena for a thread that allocates: a heap of twice
// the largest mapping threshold, 2 * 32 MiB on 64-bit systems.  Measured:
// 8 workers of binary splitting at 6 500 000 decimals mapped 840 MB at
// their peak for 223 MB resident.
constexpr std::uint64_t ThreadStackBytes = 8u << 20;
#ifdef __GLIBC__
constexpr std::uint64_t ThreadArenaBytes = 64u << 20;
#else
constexpr std::uint64_t ThreadArenaBytes = 0;
#endif
// Beside the threads' reservations, the heap maps a quarter more than it
// holds at the peak: freed blocks it keeps between GMP's temporaries (1
// worker of binary splitting at 6 500 000 decimals: 163 MB mapped at the
// peak, 72 MB of them the thread's, for 78 MB resident).
constexpr std::uint64_t MappedOverResidentDivisor = 4;

// Whether the threads share one heap (SetUpHeap).
bool OneHeap = false;

#ifdef __GLIBC__
// glibc's ceiling for its dynamic mapping threshold on 64-bit systems
// (DEFAULT_MMAP_THRESHOLD_MAX, 4 MiB times the size of a long), and the
// free memory an arena may keep atop it (SetUpHeap).
constexpr int MappedApartFromBytes = 32 << 20;
constexpr int KeptAtopAnArenaBytes = 8 << 20;
static_assert(2 * MappedApartFromBytes == ThreadArenaBytes,
              "an arena's heap is twice the largest mapping threshold");
static_assert(KeptAtopAnArenaBytes < ThreadArenaBytes,
              "less kept atop an arena than glibc's default keeps after a large run");
#endif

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

}  // namespace

void SetUpHeap()
{
#if defined(__GLIBC__)
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && mallopt(M_ARENA_MAX, 1) == 1)
        OneHeap = true;
    mallopt(M_MMAP_THRESHOLD, MappedApartFromBytes);
    mallopt(M_TRIM_THRESHOLD, KeptAtopAnArenaBytes);
#endif
}

void ReturnFreedHeapMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

std::uint64_t ThreadsAddressSpaceBytes(std::size_t threads)
{
    return (ThreadStackBytes + (OneHeap ? 0 : ThreadArenaBytes)) * threads;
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

std::size_t WorkersThatFit(std::size_t workers, const AvailableMemory& available,
                           const std::function<std::uint64_t(std::size_t workers)>& peakOf,
                           const std::function<std::size_t(std::size_t workers)>& threadsOf)
{
    for (std::size_t fit = workers; fit >= 1; --fit) {
        const std::uint64_t peak = peakOf(fit);
        const std::uint64_t mapped = peak + peak / MappedOverResidentDivisor;
        if (peak <= available.memory && mapped <= available.addressSpace &&
            ThreadsAddressSpaceBytes(threadsOf(fit)) <= available.addressSpace - mapped)
            return fit;
    }
    return 0;
}

std::size_t WorkersForGmpRun(std::size_t workers, const std::function<std::uint64_t(std::size_t workers)>& peakOf)
{
    const std::size_t fit = WorkersThatFit(workers, AvailableNow(), peakOf, [](std::size_t w) { return w; });
    if (fit == 0)
        throw std::bad_alloc();
    return fit;
}

}  // namespace uMachinPiRegister
