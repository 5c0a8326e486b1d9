// What the demo's routines share: the window, the overlay style, the keys,
// and the per-frame loop that every detection method runs.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <functional>
#include <vector>

const char* const kWindowName = "morvatel";

const cv::Scalar kOverlayColour(0, 255, 0, 0);  // blue, green, red: green
const int kOverlayThickness = 2;
const int kOverlayLineType = 8;
const int kOverlayShift = 0;
const int kFpsFont = cv::FONT_HERSHEY_SIMPLEX;
const double kFpsFontScale = 1.0;
const cv::Point kFpsTextOrigin(5, 35);  // left end of the baseline
const int kFpsTextSize = 20;            // 19 characters and the NUL

const int kKeyWaitMs = 10;
const int kKeyEscape = 27;
const int kKeySpace = 32;

// One method's work on one frame: fill the empty list from the unconverted frame.
using DetectionStep = std::function<void(const cv::Mat& frame, std::vector<cv::Rect>& found)>;

// Reads, detects, times, draws and shows frames until the video ends or Escape.
// The benchmark links a version of its own that times the same steps on
// decoded frames, so the methods below are measured exactly as they run here.
void runDetectionLoop(cv::VideoCapture& source, const DetectionStep& detect);

void detectWithHogDefault(cv::VideoCapture& source);
void detectWithHogDaimler(cv::VideoCapture& source);
void detectWithHogCascade(cv::VideoCapture& source);
void detectWithHaarCascade(cv::VideoCapture& source);
