// Where a run's time went, by kind of task.
#pragma once

#include <cstddef>
#include <vector>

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

// How many workers were busy with tasks over the run, on average in each
// step of `step` seconds from its start.
struct BusyTimeline {
    double step = 0;
    std::vector<double> busyWorkers;
};

}  // namespace uMachinPiRegister
