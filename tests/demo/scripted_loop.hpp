// A loop for the tests: hands each scripted frame to the method's step and
// keeps what it found, with no window and no clock.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

struct ScriptedRun {
    std::vector<cv::Mat> frames;
    std::vector<std::vector<cv::Rect>> found;  // one list per frame
    int loopsRun = 0;
};

extern ScriptedRun scriptedRun;
