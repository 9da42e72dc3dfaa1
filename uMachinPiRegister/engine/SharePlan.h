// How the series are cut into shares of terms for the workers, and what each
// pass of a share divides: pure data, computed from the digit count and the kernel.
#pragma once

#include "MachinTerms.h"
#include "SeriesKernel.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace uMachinPiRegister {

enum class EngineKernel { Automatic, Portable, Avx2, Avx512 };

// How one share of a series takes its terms: lanes at k = firstK, firstK +
// stride, ..., each also with the term k + 2 when paired.
struct ShareLayout {
    std::int32_t firstK;
    std::int32_t stride;
    bool paired;
};

// The shares of each of Machin's series, in the order of MachinTerms.
using SeriesLayouts = std::array<std::vector<ShareLayout>, MachinTermCount>;

// A pass kernel with the way its runs cut the series.
struct KernelEntry {
    EngineKernel kernel;
    const char* name;  // as `machinpi --kernel` takes it
    bool (*supported)();
    void (*run)(const engine::GroupPass&);
    const SeriesLayouts* layouts;
};

// Every pass kernel, the fastest first: Automatic takes the first the CPU
// supports, and a kernel it lacks falls back to the next supported one.
std::span<const KernelEntry> EngineKernels();

// The entry of `kernel`, or of the kernel it falls back to on this CPU.
const KernelEntry& SupportedKernel(EngineKernel kernel);
// The same where `supported` tells which kernels the CPU runs: the entry of
// `kernel` if supported, else of the next supported one after it in the
// table (Automatic starts at the first); the portable one if none is.
const KernelEntry& SupportedKernel(EngineKernel kernel, const std::function<bool(const KernelEntry&)>& supported);

// One share of the series of arctan(1/x) up to its term lastK, on registers of n limbs.
struct ShareTerms {
    std::int32_t x;
    std::int32_t n;
    ShareLayout layout;
    std::int32_t lastK;
};

// The first lane's term of each pass of the share.
std::vector<std::int32_t> PassFirstTerms(const ShareTerms& share);

// The pass of the share whose first lane takes term k0: its divisors, signs,
// start limb and term captures; the limb arrays, gate and remainders are the
// caller's to fill in.  A paired pass divides its second terms at once while
// x^2 (k + 2) stays at most combinedDivisorLimit, else in two steps.
engine::GroupPass PlanPass(const ShareTerms& share, std::int32_t k0, std::int64_t combinedDivisorLimit);

// Limb divisions of a pass: the power's steps and the term of each lane that
// takes part, and its second term at once or in two steps.  Measured pass
// times per lane follow these counts within about a fifth.
std::int64_t WorkOf(const engine::GroupPass& pass);

// The power the share ends with: P_k of its last lane's term k.
std::int32_t LastPowerIndex(const ShareTerms& share);

// The limb-steps of a whole run, about: half the register times the terms of both series.
double RunLimbSteps(std::int32_t n, std::int32_t workDigits);

}  // namespace uMachinPiRegister
