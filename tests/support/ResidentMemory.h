// What the tests and benchmarks read of the process's memory.
#pragma once

// The process's resident set (its working set on Windows), in MiB; 0 where the system does not tell.
double ResidentMegabytes();
