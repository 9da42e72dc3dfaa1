// What the tests and benchmarks read of the process.
#include "TestSupport.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <psapi.h>
#else
#include <filesystem>
#include <fstream>
#include <unistd.h>
#endif

#include <chrono>
#include <thread>

namespace {
// ThreadSanitizer starts a thread of its own with the process's first one;
// started here, it is there before any test counts the threads.
[[maybe_unused]] const bool SanitizerThreadStarted = [] {
    if constexpr (testsupport::ThreadSanitizerOn)
        std::thread([] {}).join();
    return true;
}();
}  // namespace

int testsupport::ThreadsOfThisProcess()
{
#ifdef __linux__
    int threads = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++threads;
    return threads;
#else
    return -1;
#endif
}

bool testsupport::ThreadsSettleAt(int threads)
{
    for (int tries = 0; tries < 100; ++tries) {
        if (ThreadsOfThisProcess() == threads)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::vector<uMachinPiRegister::KernelEntry> testsupport::AvailableKernels()
{
    std::vector<uMachinPiRegister::KernelEntry> kernels;
    for (const uMachinPiRegister::KernelEntry& entry : uMachinPiRegister::EngineKernels())
        if (entry.supported())
            kernels.push_back(entry);
    return kernels;
}

double ResidentMegabytes()
{
    constexpr double bytesPerMegabyte = 1024.0 * 1024.0;
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return 0;
    return static_cast<double>(counters.WorkingSetSize) / bytesPerMegabyte;
#else
    // The second field of statm counts resident pages.
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    if (!(statm >> pages >> resident))
        return 0;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / bytesPerMegabyte;
#endif
}
