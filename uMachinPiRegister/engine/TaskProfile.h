// Where a run's time went, by kind of task.
#pragma once

#include <cstddef>

namespace uMachinPiRegister {

// The tasks of one kind in a run: how many, the time from the first one's
// start to the last one's end, and how many workers were busy with them on
// average over that time (their busy time over it).
struct TaskKindProfile {
    const char* kind;
    std::size_t tasks;
    double seconds;
    double busyWorkers;
};

}  // namespace uMachinPiRegister
