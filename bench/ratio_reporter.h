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
// - Time and CpuTime give a run's mean times by run name, for ratios a
//   program prints itself.
// - PrintRatios pairs by run name: a run named "<op>/ours..." with the run
//   of the same name where "/ours" reads "/peer", and prints ours / peer of
//   their mean real times in the order the runs finished (above 1: ours is
//   slower).
//
//   QnRatioReporter reporter;
//   reporter.AddRatio("ours / FANN connection updates per second", "BM_Ours", "BM_Fann", "CUPS", "target >= 1");
//   benchmark::RunSpecifiedBenchmarks(&reporter);
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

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
                counters[name] = counter.value;
            const std::string name = run.benchmark_name();
            if (m_times.emplace(name, run.GetAdjustedRealTime()).second)
                m_order.push_back(name);
            m_cpuTimes.emplace(name, run.GetAdjustedCPUTime());
            m_functionTimes[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }

    // Mean real time of the run, in the run's time unit; 0 when absent.
    double Time(const std::string& name) const
    {
        const auto it = m_times.find(name);
        return it == m_times.end() ? 0 : it->second;
    }

    // Mean CPU time of the run, in the run's time unit; 0 when absent.
    double CpuTime(const std::string& name) const
    {
        const auto it = m_cpuTimes.find(name);
        return it == m_cpuTimes.end() ? 0 : it->second;
    }

    // Mean real time of the run registered under this name (without the
    // suffixes the library adds, such as "/real_time"); 0 when absent.
    double FunctionTime(const std::string& function) const
    {
        const auto it = m_functionTimes.find(function);
        return it == m_functionTimes.end() ? 0 : it->second;
    }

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

    double Value(const std::string& function, const std::string& counter) const
    {
        const auto f = m_values.find(function);
        if (f == m_values.end())
            return 0;
        const auto c = f->second.find(counter);
        return c == f->second.end() ? 0 : c->second;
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
    std::map<std::string, std::map<std::string, double>> m_values;
    std::map<std::string, double> m_times;
    std::map<std::string, double> m_cpuTimes;
    std::map<std::string, double> m_functionTimes;
    std::vector<std::string> m_order;
};
