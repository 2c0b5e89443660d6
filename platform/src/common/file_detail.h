// Helpers shared by the file code of both targets.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace plat::detail {

// Runs the change hook of file.h, if one is set.
void file_changing();

// Calls f(i) for each i below n on a few threads at once (waits on storage
// overlap); the first failure by index, or 0.
template <class F> int for_each_parallel(size_t n, F f) {
    constexpr size_t kWorkers = 8;
    std::vector<int> rc(n, 0);
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < n;)
            rc[i] = f(i);
    };
    std::vector<std::thread> helpers;
    for (size_t k = 1; k < std::min(kWorkers, n); ++k) {
        try {
            helpers.emplace_back(work);
        } catch (...) {
            break; // no more threads: the ones there finish the work
        }
    }
    work();
    for (std::thread& t : helpers)
        t.join();
    for (int e : rc)
        if (e) return e;
    return 0;
}

} // namespace plat::detail
