// What the gesture benchmarks share: their worlds (projects and open views,
// slow to build) are made on a benchmark's first run and deleted once all
// have run, while the application still stands.
#pragma once

#include <functional>

void kvAtBenchEnd(std::function<void()> cleanup);
