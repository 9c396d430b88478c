#pragma once

#include <string>
#include <vector>

namespace pinwick::bench {

enum class Figure {
    bytesPerSecond, // from SetBytesProcessed, printed as MB/s
    timePerIteration, // real time, printed in microseconds
};

// After the run, prints `label`: the subject's figure, the reference's figure
// and their ratio. Both are benchmark names as Google Benchmark reports them.
// Call it from a static initialiser beside the BENCHMARK lines.
// With a goal ("at most 2", "at least 0.8"), the ratio is also gathered with
// the other goals of the run: scripts/bench prints them together at the end.
bool compare(
    std::string label, std::string subject, std::string reference, Figure figure, std::string goal = {});

// A figure that is not a ratio of two benchmarks (memory, the longest turn of
// the event loop): printed after the comparisons, and gathered with the goals
// when it has one. Call it while the benchmark runs, once it is measured.
void note(std::string label, std::string figure, std::string goal = {});

// The least of a benchmark's repetitions: on a busy machine the run the
// others disturbed least. Add with ->ComputeStatistics("min", bench::least).
double least(const std::vector<double>& values);

} // namespace pinwick::bench
