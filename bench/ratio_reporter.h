// The benchmarks' shared reporter: Google Benchmark's usual table, then one
// line per ratio between two benchmarks of the same run, and any notes the
// benchmarks left (a table of accuracies, a warning that data is missing).
//
// Two ways to pair runs:
// - AddRatio names two benchmarks by function name (BM_... without the
//   arguments) and a counter both set; the line, printed at the end, says
//   what the target is, so a reader sees at once whether the run met it. A
//   ratio whose benchmarks did not both run (filtered out, or skipped)
//   prints nothing.
// - Time and CpuTime give a run's times by run name, for ratios a program
//   prints itself.
// - PrintRatios pairs by run name: a run named "<op>/ours..." with the run
//   of the same name where "/ours" reads "/peer", and prints ours / peer of
//   their real times in the order the runs finished (above 1: ours is
//   slower).
//
// Every figure is the median of the run's repetitions (one run's time and
// counters when it was not repeated): on a shared machine one repetition can
// be several times its neighbours. QnBenchArgs gives three repetitions in a
// shuffled order unless the command line sets its own.
//
//   std::vector<char*> args = QnBenchArgs(argc, argv);
//   int count = static_cast<int>(args.size()) - 1;
//   benchmark::Initialize(&count, args.data());
//   QnRatioReporter reporter;
//   reporter.AddRatio("ours / FANN connection updates per second", "BM_Ours", "BM_Fann", "CUPS", "target >= 1");
//   benchmark::RunSpecifiedBenchmarks(&reporter);
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// argv with "--benchmark_repetitions=3" and random interleaving added unless
// a repetition count is given; ends with a null pointer, as argv does.
inline std::vector<char*> QnBenchArgs(int argc, char** argv)
{
    static char repetitions[] = "--benchmark_repetitions=3";
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args(argv, argv + argc);
    bool given = false;
    for (int i = 1; i < argc; ++i)
        given = given || std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
    if (!given) {
        args.push_back(repetitions);
        args.push_back(interleave);
    }
    args.push_back(nullptr);
    return args;
}

class QnRatioReporter : public benchmark::ConsoleReporter {
public:
    void AddRatio(std::string label, std::string numerator, std::string denominator, std::string counter,
                  std::string target)
    {
        m_ratios.push_back({std::move(label), std::move(numerator), std::move(denominator), std::move(counter),
                            std::move(target)});
    }

    // A line printed after the ratios; benchmarks call it from their own
    // function while they run.
    static void Note(std::string line)
    {
        std::lock_guard<std::mutex> lock(NoteLock());
        Notes().push_back(std::move(line));
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            auto& counters = m_values[run.run_name.function_name];
            for (const auto& [name, counter] : run.counters)
                counters[name].push_back(counter.value);
            const std::string name = run.benchmark_name();
            auto [at, added] = m_times.try_emplace(name);
            if (added)
                m_order.push_back(name);
            at->second.push_back(run.GetAdjustedRealTime());
            m_cpuTimes[name].push_back(run.GetAdjustedCPUTime());
            m_functionTimes[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
        }
    }

    // Median real time of the run, in the run's time unit; 0 when absent.
    double Time(const std::string& name) const { return MedianOf(m_times, name); }

    // Median CPU time of the run, in the run's time unit; 0 when absent.
    double CpuTime(const std::string& name) const { return MedianOf(m_cpuTimes, name); }

    // Median real time of the runs registered under this name (without the
    // suffixes the library adds, such as "/real_time"); 0 when absent.
    double FunctionTime(const std::string& function) const { return MedianOf(m_functionTimes, function); }

    // One line "<name without /ours>  ours/peer = r" for every pair.
    void PrintRatios(const char* title, const char* peerName) const
    {
        std::printf("\n%s (ours / %s; above 1: ours is slower)\n", title, peerName);
        for (const std::string& name : m_order) {
            const size_t at = name.find("/ours");
            if (at == std::string::npos)
                continue;
            std::string peer = name;
            peer.replace(at, 5, "/peer");
            const double ours = Time(name), theirs = Time(peer);
            if (ours > 0 && theirs > 0) {
                std::string label = name;
                label.erase(at, 5);
                std::printf("  %-44s %8.2f\n", label.c_str(), ours / theirs);
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const Ratio& r : m_ratios) {
            const double num = Value(r.numerator, r.counter), den = Value(r.denominator, r.counter);
            if (num > 0 && den > 0)
                std::printf("%s: %.3f (%s)\n", r.label.c_str(), num / den, r.target.c_str());
        }
        std::lock_guard<std::mutex> lock(NoteLock());
        for (const std::string& line : Notes())
            std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }

private:
    struct Ratio {
        std::string label, numerator, denominator, counter, target;
    };

    using Samples = std::map<std::string, std::vector<double>>;

    static double MedianOf(const Samples& samples, const std::string& name)
    {
        const auto it = samples.find(name);
        return it == samples.end() ? 0 : Median(it->second);
    }

    static double Median(std::vector<double> values)
    {
        if (values.empty())
            return 0;
        std::sort(values.begin(), values.end());
        const size_t n = values.size();
        return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    }

    double Value(const std::string& function, const std::string& counter) const
    {
        const auto f = m_values.find(function);
        return f == m_values.end() ? 0 : MedianOf(f->second, counter);
    }

    static std::vector<std::string>& Notes()
    {
        static std::vector<std::string> notes;
        return notes;
    }
    static std::mutex& NoteLock()
    {
        static std::mutex lock;
        return lock;
    }

    std::vector<Ratio> m_ratios;
    std::map<std::string, Samples> m_values;
    Samples m_times;
    Samples m_cpuTimes;
    Samples m_functionTimes;
    std::vector<std::string> m_order;
};
