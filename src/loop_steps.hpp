// The steps of one iteration of the per-frame loop. The benchmark runs the
// same steps with a clock between them to show where a frame's time goes.
#pragma once

#include "demo.hpp"

enum class KeyAction { Continue, Quit };

// False once the source has no more frames.
bool readFrame(cv::VideoCapture& source, cv::Mat& frame);

struct TimedDetection {
    std::vector<cv::Rect> found;
    double fps;  // what the time of the step alone allows
};

// ticksPerSecond is the performance counter's frequency.
TimedDetection detectTimed(const DetectionStep& detect, const cv::Mat& frame, long long ticksPerSecond);

void drawOverlay(cv::Mat& frame, const TimedDetection& detection);
void showFrame(const cv::Mat& frame);

// The key wait after a show, with the pause that Space starts.
KeyAction handleKeys();
