// What several tests and benchmarks read of registers, of the run state and of the process.
#pragma once

#include "MachinPi.h"
#include "SharePlan.h"
#include "TRegister.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Which sanitizer instruments this build: GCC says it by a macro, Clang by __has_feature.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool AddressSanitizerOn = true;
#elif defined(__has_feature)
inline constexpr bool AddressSanitizerOn = __has_feature(address_sanitizer);
#else
inline constexpr bool AddressSanitizerOn = false;
#endif
#if defined(__SANITIZE_THREAD__)
inline constexpr bool ThreadSanitizerOn = true;
#elif defined(__has_feature)
inline constexpr bool ThreadSanitizerOn = __has_feature(thread_sanitizer);
#else
inline constexpr bool ThreadSanitizerOn = false;
#endif

using Limbs = std::vector<std::int64_t>;

// The register's limbs, all of them, as plain numbers.
inline Limbs LimbsOf(const uLazRegisterArithDyn::TRegister& reg)
{
    return Limbs(reg.Limbs(), reg.Limbs() + reg.Length());
}

// True once the four registers of the run state are released (length 0).
inline bool RegistersReleased()
{
    const uMachinPiRegister::MachinRunState& s = uMachinPiRegister::RunState;
    return s.SumReg.Length() == 0 && s.PiReg.Length() == 0 && s.PowerReg.Length() == 0 && s.TermReg.Length() == 0;
}

// The threads of this process now; -1 where the system does not tell.
int ThreadsOfThisProcess();

// True once the process has `threads` threads again; a joined thread may
// stay listed for a moment after its join returned.
bool ThreadsSettleAt(int threads);

// A table row's name as GoogleTest takes it: blanks become underscores.
inline std::string TestName(const char* rowName)
{
    std::string name = rowName;
    for (char& c : name)
        if (c == ' ')
            c = '_';
    return name;
}

// The kernels of the engine's table that this CPU runs.
std::vector<uMachinPiRegister::KernelEntry> AvailableKernels();

}  // namespace testsupport

// The process's resident set (its working set on Windows), in MiB; 0 where the system does not tell.
double ResidentMegabytes();
