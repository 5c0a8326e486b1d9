/*
 * Stands in for the real detection loop: each scripted frame goes through the step, and the boxes
 * are kept per frame.
 */
#include "scripted_loop.hpp"

#include "demo.hpp"

ScriptedRun scriptedRun;

void runDetectionLoop(cv::VideoCapture&, const DetectionStep& detect)
{
    ++scriptedRun.loopsRun;
    scriptedRun.found.clear();
    for (const cv::Mat& frame : scriptedRun.frames) {
        std::vector<cv::Rect> found;
        detect(frame, found);
        scriptedRun.found.push_back(found);
    }
}
