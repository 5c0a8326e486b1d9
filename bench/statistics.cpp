/*
 * Reduces a list of timings to median, 90th percentile, worst and mean, and reads the process's
 * peak resident memory from the VmHWM line of /proc/self/status.
 */
#include "statistics.hpp"

#include <algorithm>
#include <fstream>
#include <numeric>
#include <string>

namespace {

double nearestRank(const std::vector<double>& sorted, double p)
{
    // Nearest rank: with 10 sorted values, p = 0.9 gives 0.9 * 9 + 0.5 = 8.6, truncated to index
    // 8.
    return sorted[static_cast<size_t>(p * (sorted.size() - 1) + 0.5)];
}

}  // namespace

Summary summarize(std::vector<double> values)
{
    if (values.empty())
        return {0, 0, 0, 0};
    std::sort(values.begin(), values.end());
    const double mean = std::accumulate(values.begin(), values.end(), 0.0) / values.size();
    return {nearestRank(values, 0.5), nearestRank(values, 0.9), values.back(), mean};
}

long peakMemoryKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}
