// Both of Machin's series by binary splitting on GMP integers, into a
// register's limbs: the fast method.
#pragma once

#include "Certification.h"
#include "EngineOptions.h"
#include "TaskProfile.h"
#include "TRegister.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace uMachinPiRegister {

// What a run by binary splitting is doing now, for the progress and for tests
// that abort it in a given phase.
enum class SplittingPhase { Idle, Series, Division, Conversion };
SplittingPhase CurrentSplittingPhase();

// The tasks of the last run by kind, in the order the kinds first ran: the
// profile of where its time went.
std::vector<TaskKindProfile> LastSplittingProfile();
// The workers busy with the last run's tasks over its time.
BusyTimeline LastSplittingTimeline();

// The version of the GMP library the method runs on, as it reports it.
const char* SplittingLibraryVersion();

struct SplittingResult {
    // pi as an n-limb register, limb 0 the integer part, its limbs settled;
    // it lies Deficits' weighted sum (and the series' tails) below pi.
    uLazRegisterArithDyn::TRegister PiReg;
    // For each of Machin's terms (in their table's order): the exact partial
    // sum of its series minus PiReg's share of it, in last-limb units.
    std::array<SeriesDeficit, MachinTermCount> Deficits;
    bool Aborted = false;
    // The workers it ran on, and those it would have taken had the memory
    // the process can get held their run.
    std::size_t Workers = 0;
    std::size_t WorkersWanted = 0;
};

// The same terms the registers take for n limbs and the precision
// workDigits, each series summed exactly by binary splitting on
// options.Workers threads (0: one per usable core) as fork-join, divided once
// to n - 1 decimal limbs and converted to them.  The calling thread runs
// `pendingEvents` every few milliseconds meanwhile; the workers stop between
// two GMP calls once `abortFlag` is set.  Where the run's
// memory (SplittingPeakBytes) would not fit into what the process can get,
// it takes fewer workers, and with not even one it throws std::bad_alloc
// before its first GMP call.  Every worker has
// ended when it returns, by a result or by an exception: a task's failure
// leaves as its exception, never as an aborted run.  The run's progress
// counters grow with each step's work, planned from its size.
SplittingResult EvaluateBySplitting(std::int32_t n, std::int32_t workDigits, const EngineOptions& options,
                                    const std::function<void()>& pendingEvents, const std::atomic<bool>& abortFlag);

}  // namespace uMachinPiRegister
