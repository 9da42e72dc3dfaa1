// π by Machin's formula on registers: the run state, the precision plan and the series.
#pragma once

#include "Certification.h"
#include "ComputationMethod.h"
#include "EngineOptions.h"
#include "PrecisionPlan.h"
#include "TRegister.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace uMachinPiRegister {

using uLazRegisterArithDyn::TRegister;

inline constexpr std::int32_t MaxDigitCount = 6'500'000;

// The run state: one set for the program, overwritten by each run.  Its plan
// (DigitCount, DigitRest, WorkDigits, LimbCount, RegLength) is the last Init's.
struct MachinRunState : PrecisionPlan {
    TRegister SumReg;
    TRegister PiReg;
    TRegister PowerReg;
    TRegister TermReg;
    // Written by the abort button, read by the series, possibly on a worker thread.
    std::atomic<bool> AbortFlag{false};
    bool SubtractNext = false;
};
extern MachinRunState RunState;

// How the last Berechnung made sure of its printed decimals.
extern CertificationRecord LastCertification;

// True for the digit counts the computation is made for: 0 .. 6 500 000.
constexpr bool DigitCountAllowed(std::int64_t digitCount)
{
    return digitCount >= 0 && digitCount <= MaxDigitCount;
}

// The refusal of a whole number outside 0 .. 6 500 000, thrown by Init before
// the plan changes.
class EDigitCountRange : public std::out_of_range {
public:
    explicit EDigitCountRange(std::int32_t digitCount);
    std::int32_t DigitCount() const { return digitCount_; }

private:
    std::int32_t digitCount_;
};

// German message naming the admitted range.
std::string DigitCountRangeMessage();

// How one Berechnung goes about it: built by its caller (the window from its
// menu, the companion from its options, a test from its row) and read once
// when the run starts.
struct RunOptions {
    ComputationMethod Method = ComputationMethod::Registers;
    EngineOptions Engine = {};
    // The check that every value from below to above last-limb units around pi
    // prints the same decimals; tests put a failing one in its place (nullptr
    // means PrintedDigitsCertain).
    PrintedDigitsCheck CertaintyCheck = nullptr;
    // A fault put into a cross-check's recomputed decimals (a digit flipped)
    // to show what a difference looks like; none in the program's own runs.
    std::function<void(std::string& digits)> ResultFault = nullptr;
    // A fault put into PiReg once it is certified, before its text is made:
    // what a fault in the code both methods share would do, which only a
    // check by other code finds; none in the program's own runs.
    std::function<void(TRegister& pi)> PrintedRegisterFault = nullptr;
};

// Converts the digit text and sets the plan; throws EConvertError (bad text) or
// EDigitCountRange (count outside 0 .. 6 500 000), leaving the run state unchanged.
void Init(std::string_view digitText);

// The routine without arguments run after each register operation of a term;
// an empty hook means none.
void SetPendingEventHook(std::function<void()> hook);

// arctan(1/x), truncated, into SumReg, step by step on the registers.
void ArcTanSeries(std::int32_t x, std::int32_t factor);

// Both series and Machin's combination by options.Method: π into PiReg, with one more guard limb
// at a time (up to four) while the printed decimals are not certain.  Throws
// EUncertainDigits when they still are not; on that and on any other
// exception (the pending-event hook's, an allocation's) the registers are
// released and every worker thread has ended.
void Berechnung(const RunOptions& options = {});

// Berechnung exactly as the step-by-step register operations do it: the
// reference that every faster evaluation must match limb for limb.
void BerechnungReference();

// Sets the four registers to length 0.
void ReleaseRegisters();

// The version of the library `method` computes with, as it reports it
// (GMP's for binary splitting); empty for the register method, which has none.
const char* MethodLibraryVersion(ComputationMethod method);

// The version of oneTBB, which schedules binary splitting's tasks, as it reports it.
const char* TaskSchedulerVersion();

}  // namespace uMachinPiRegister
