// Where a run's time went, by kind of task.
#pragma once

#include <cstddef>

namespace uMachinPiRegister {

// The tasks of one kind in a run: how many, when the first one started (in
// seconds from the run's start), the time from then to the last one's end,
// and how many workers were busy with them on average over that time (their
// busy time over it).
struct TaskKindProfile {
    const char* kind;
    std::size_t tasks;
    double began;
    double seconds;
    double busyWorkers;
};

}  // namespace uMachinPiRegister
