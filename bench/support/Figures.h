// SPDX-License-Identifier: GPL-3.0-or-later
// The arithmetic of the benchmarks' figures: a duration in milliseconds, the median of rounds.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace bench_support {

inline double msOf(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The middle value, or the mean of the two middle ones; 0 for none.
inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace bench_support
