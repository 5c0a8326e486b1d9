// The benchmark's stand-in for the demo's per-frame loop. The demo's
// routines set their detector up exactly as in the program and hand their
// detection step to runDetectionLoop; this one gives the step to whatever
// the benchmark asked for, while the routine's detector is alive.
#pragma once

#include "demo.hpp"

#include <functional>

using LoopBody = std::function<void(cv::VideoCapture& source, const DetectionStep& detect)>;

// Runs the routine with body in place of the demo's loop. False when the
// routine returned before its loop (a model file that did not load).
bool runRoutineWith(void (*routine)(cv::VideoCapture&), cv::VideoCapture& source, const LoopBody& body);
