// The gesture benchmarks' main: one widget application around all of them.
#include <utility>
#include <vector>

#include "benchworld.h"
#include "gestures.h"

namespace {
std::vector<std::function<void()>>& cleanups()
{
    static std::vector<std::function<void()>> list;
    return list;
}
}  // namespace

void kvAtBenchEnd(std::function<void()> cleanup) { cleanups().push_back(std::move(cleanup)); }

int main(int argc, char** argv)
{
    return kvBenchMain(argc, argv, [] {
        benchmark::RunSpecifiedBenchmarks();
        for (auto it = cleanups().rbegin(); it != cleanups().rend(); ++it)
            (*it)();
        cleanups().clear();
    });
}
