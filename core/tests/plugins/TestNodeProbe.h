// What the CAD tests hand to a test node through SetConfigBuffer, and what
// they read back from it: the node's thread writes the counters while the
// test's thread reads them, so they are atomics.
#pragma once

#include <atomic>

struct STestNodeProbe {
    // Source: frames to make before it makes no more (-1: no limit).
    int sourceLimit = -1;
    // Sink: asks the pipeline to stop once it has taken this many frames
    // (-1: never).
    int stopAfter = -1;
    // Source: the frames' width and height, 24 bits a pixel.
    int frameSide = 1;

    // Sink: while set, a frame taken is held (a node slow over its frame);
    // holding tells that it is.
    std::atomic<bool> hold{false};
    std::atomic<bool> holding{false};

    // Pass-through: while set, a call takes its input and then throws (1)
    // or reads through a null pointer (2), holding the frame as it ends.
    std::atomic<int> crash{0};

    std::atomic<int> processed{0};
    // Sink: frames whose sequence number was not the one expected next.
    std::atomic<int> outOfOrder{0};
};
