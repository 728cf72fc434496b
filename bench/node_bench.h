// Shared by the node and processor benchmarks: one ProcessCode of a node per
// iteration on fresh copies of its input frames (copies made, and the output
// freed, outside the timed part; one cycle untimed before the first), the
// "ours" run registered beside its peer on the same frame size, and the
// table of ours / peer printed from the run.
#pragma once

#include "qnbase.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

// A node with its slots opened for the benchmark: frames fed to its input
// pins and taken from its output pin, as the runner would.
template <class Node> class CBenchNode : public Node {
public:
    using Node::ProcessCode;
    void Feed(int pin, CDib* frame) { this->m_inputSlot.SetAt(pin, frame, false); }
    CDib* Take()
    {
        CDib* frame = this->m_outputSlot.GetAt(0);
        this->m_outputSlot.SetAt(0, NULL, false);
        return frame;
    }
};

// One ProcessCode per iteration. `inputs` holds a frame per input pin (extra
// ones are not used); the node changes its copy in place or makes a new frame
// and deletes its inputs, either way the output is freed untimed.
template <class Node>
void NodeCycleBody(benchmark::State& st, std::initializer_list<CDib*> inputs,
                   const std::function<void(Node&)>& setup = {})
{
    CBenchNode<Node> node;
    if (setup)
        setup(node);
    const int pins = node.NumberOfInputPin();
    auto feed = [&] {
        int pin = 0;
        for (CDib* in : inputs) {
            if (pin == pins)
                break;
            CDib* copy = new CDib;
            copy->Copy(*in);
            node.Feed(pin++, copy);
        }
    };
    // One cycle untimed first: what a node makes once (its images for the
    // frame size) is the first frame's, not every frame's.
    feed();
    node.ProcessCode();
    delete node.Take();
    for (auto _ : st) {
        st.PauseTiming();
        feed();
        st.ResumeTiming();
        node.ProcessCode();
        st.PauseTiming();
        delete node.Take();
        st.ResumeTiming();
    }
}

const std::pair<int, int> kBenchSizes[] = {{640, 480}, {1920, 1080}};

inline std::string SizeName(std::pair<int, int> s)
{
    return std::to_string(s.first) + "x" + std::to_string(s.second);
}

// "<base>/ours" runs ours(state); "<base>/<peerName>" times peer() once an
// iteration. Nothing is registered for an empty function (a second peer is
// registered with ours empty). Milliseconds of real time, so the runs read
// side by side.
inline void RegisterBeside(const std::string& base, std::function<void(benchmark::State&)> ours,
                           std::function<void()> peer, const std::string& peerName = "opencv")
{
    if (ours)
        benchmark::RegisterBenchmark((base + "/ours").c_str(), [run = std::move(ours)](benchmark::State& st) {
            run(st);
        })->Unit(benchmark::kMillisecond)->UseRealTime();
    if (!peer)
        return;
    benchmark::RegisterBenchmark((base + "/" + peerName).c_str(), [run = std::move(peer)](benchmark::State& st) {
        for (auto _ : st) {
            run();
            benchmark::ClobberMemory();
        }
    })->Unit(benchmark::kMillisecond)->UseRealTime();
}

inline void PrintBesideHeader(const char* what, int width)
{
    std::printf("\n%-*s %-10s %10s %10s %8s\n", width, what, "size", "ours ms", "opencv ms", "ratio");
}

// One table line for "<base>/ours" beside "<base>/<peerName>": both times and
// ours / peer, or "-" where the peer did not run; nothing when ours did not.
inline void PrintBeside(const QnRatioReporter& runs, int width, const std::string& label, const std::string& size,
                        const std::string& base, const std::string& peerName = "opencv", const char* note = "")
{
    const double ours = runs.FunctionTime(base + "/ours"), theirs = runs.FunctionTime(base + "/" + peerName);
    if (ours <= 0)
        return;
    if (theirs > 0)
        std::printf("%-*s %-10s %10.3f %10.3f %7.1fx%s\n", width, label.c_str(), size.c_str(), ours, theirs,
                    ours / theirs, note);
    else
        std::printf("%-*s %-10s %10.3f %10s %8s\n", width, label.c_str(), size.c_str(), ours, "-", "-");
}
