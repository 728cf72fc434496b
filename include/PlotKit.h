// PlotKit: 2-D graphs drawn into a device context.
#pragma once

#include "2dGraph.h"
#include "ColorMapGraph.h"
#include "HistogramGraph.h"
#include "LineGraph.h"
#include "SlidingGraph.h"
