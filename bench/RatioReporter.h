// QnRatioReporter: Google Benchmark's console report, keeping the mean real
// time of every run by name so a benchmark program can print how its own
// code compares with a peer measured in the same run.
//
// Pairing: a run named "<op>/ours..." is paired with the run of the same
// name where "/ours" reads "/peer"; PrintRatios prints ours / peer for each
// pair in the order the runs finished (above 1: ours is slower).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class QnRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred)
                continue;
            const std::string name = r.benchmark_name();
            if (m_times.emplace(name, r.GetAdjustedRealTime()).second)
                m_order.push_back(name);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Mean real time of the run, in the run's time unit; 0 when absent.
    double Time(const std::string& name) const
    {
        const auto it = m_times.find(name);
        return it == m_times.end() ? 0 : it->second;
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

private:
    std::map<std::string, double> m_times;
    std::vector<std::string> m_order;
};
