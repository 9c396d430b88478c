/*
 * Runs a bench program's benchmarks, then prints the figures that belong together beside each
 * other. Comparisons are queued by name before main starts, from the static initialisers beside
 * the BENCHMARK lines, while notes arrive as benchmarks run. Recorder keeps one set of figures per
 * benchmark name, and main looks up both names of a comparison there once the runs are over. A
 * name that matches no recorded run is reported as not measured.
 */
#include "Compare.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace pinwick::bench {

namespace {

struct Comparison {
    std::string label, subject, reference;
    Figure figure;
    std::string goal;
};

// Built on first call, since compare runs from static initialisers of other source files and C++
// leaves their order against this one open.
std::vector<Comparison>& comparisons()
{
    static std::vector<Comparison> list;
    return list;
}

struct Noted {
    std::string label, figure, goal;
};

std::vector<Noted>& notes()
{
    static std::vector<Noted> list;
    return list;
}

struct Measured {
    double bytesPerSecond = 0;
    double microseconds = 0;
};

// Prints as usual and keeps each run's figures for the comparisons.
class Recorder : public benchmark::ConsoleReporter {
public:
    // Keyed by the run name without its aggregate suffix, so the mean or min of a repeated
    // benchmark takes the place of its single runs.
    std::map<std::string, Measured> runs;
    std::set<std::string> minimums;

    void ReportRuns(const std::vector<Run>& reports) override
    {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            if (run.error_occurred)
                continue;
            // Of repeated runs the least disturbed one, where a benchmark asks for it.
            const bool isMin = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
            const bool isMean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
            if (run.run_type != Run::RT_Iteration && !isMin && !isMean)
                continue;
            // Once a min is kept, a mean of the same benchmark is passed over, so the min wins
            // whichever of the two is reported first.
            if (isMean && minimums.contains(run.run_name.str()))
                continue;
            if (isMin)
                minimums.insert(run.run_name.str());
            Measured m;
            const auto bytes = run.counters.find("bytes_per_second");
            if (bytes != run.counters.end())
                m.bytesPerSecond = bytes->second.value;
            // The adjusted time comes in the run's own unit: 2.5 with kMillisecond becomes 2.5 *
            // 1e3 = 2500 us.
            m.microseconds = run.GetAdjustedRealTime()
                * (run.time_unit == benchmark::kNanosecond         ? 1e-3
                        : run.time_unit == benchmark::kMicrosecond ? 1.0
                        : run.time_unit == benchmark::kMillisecond ? 1e3
                                                                   : 1e6);
            runs[run.run_name.str()] = m;
        }
    }
};

} // namespace

void note(std::string label, std::string figure, std::string goal)
{
    // A benchmark function can be run several times, so a repeated label replaces its earlier
    // figure and keeps its place in the list.
    for (Noted& n : notes()) {
        if (n.label == label) {
            n = {std::move(label), std::move(figure), std::move(goal)};
            return;
        }
    }
    notes().push_back({std::move(label), std::move(figure), std::move(goal)});
}

double least(const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

bool compare(std::string label, std::string subject, std::string reference, Figure figure, std::string goal)
{
    comparisons().push_back(
        {std::move(label), std::move(subject), std::move(reference), figure, std::move(goal)});
    // True in every case, so that callers can chain several calls with && in one initialiser and
    // have each of them run.
    return true;
}

} // namespace pinwick::bench

int main(int argc, char** argv)
{
    using namespace pinwick::bench;
    benchmark::Initialize(&argc, argv);
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();

    if (!comparisons().empty() || !notes().empty())
        std::printf("\nFigures, each beside its reference from this run:\n");
    // scripts/bench gathers the goals of every program here.
    const char* goalsPath = std::getenv("PINWICK_BENCH_GOALS");
    // Appending lets several programs share the file. Without a path, or when it cannot be opened,
    // goals stays null and only the console gets the figures.
    std::FILE* goals = goalsPath && *goalsPath ? std::fopen(goalsPath, "a") : nullptr;
    const auto gather = [&](const Comparison& c, const std::string& figure) {
        if (goals && !c.goal.empty())
            std::fprintf(goals, "  %-48s %-12s goal: %s\n", c.label.c_str(), figure.c_str(), c.goal.c_str());
    };
    for (const Comparison& c : comparisons()) {
        const auto s = recorder.runs.find(c.subject);
        const auto r = recorder.runs.find(c.reference);
        // Only the reference must be above zero, as it is the divisor; a byte rate that was not
        // set stays 0 and so counts as not measured.
        const bool measured = s != recorder.runs.end() && r != recorder.runs.end()
            && (c.figure == Figure::bytesPerSecond ? r->second.bytesPerSecond : r->second.microseconds) > 0;
        if (!measured) {
            // A skipped benchmark (a missing reference tool) has no figure to compare.
            std::printf("  %-48s not measured in this run\n", c.label.c_str());
            gather(c, "not measured");
            continue;
        }
        if (c.figure == Figure::bytesPerSecond) {
            const double a = s->second.bytesPerSecond / 1e6;
            const double b = r->second.bytesPerSecond / 1e6;
            std::printf("  %-48s %10.1f MB/s   reference %10.1f MB/s   ratio %.3f\n", c.label.c_str(), a, b,
                b > 0 ? a / b : 0.0);
            // to_string writes six decimals and substr cuts without rounding: 1.234567 gives
            // 1.234, and 12.345678 gives 12.34.
            gather(c, "ratio " + std::to_string(b > 0 ? a / b : 0.0).substr(0, 5));
        } else {
            const double a = s->second.microseconds;
            const double b = r->second.microseconds;
            std::printf("  %-48s %10.1f us     reference %10.1f us     ratio %.3f\n", c.label.c_str(), a, b,
                b > 0 ? a / b : 0.0);
            gather(c, "ratio " + std::to_string(b > 0 ? a / b : 0.0).substr(0, 5));
        }
    }
    for (const Noted& n : notes()) {
        std::printf("  %-48s %s\n", n.label.c_str(), n.figure.c_str());
        if (goals && !n.goal.empty())
            std::fprintf(
                goals, "  %-48s %-12s goal: %s\n", n.label.c_str(), n.figure.c_str(), n.goal.c_str());
    }
    if (goals)
        std::fclose(goals);
    return 0;
}
