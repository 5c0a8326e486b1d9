#pragma once

#include <opencv2/core.hpp>

#include <functional>
#include <stdexcept>
#include <string>

namespace train {

// Frames 0-399 train, 400-499 validate; from 500 on the video is kept for
// independent checks, so nothing here may ever decode them.
constexpr int kTrainFramesEnd = 400;
constexpr int kValidationFramesEnd = 500;

class FrameGuardError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws FrameGuardError unless 0 <= first <= end <= kValidationFramesEnd.
void checkFrameRange(int first, int end);

// Calls visit(index, frame) for the frames [first, end) of the video, read
// in order from frame 0. The range is checked before the file is opened.
void forEachFrame(const std::string& video, int first, int end,
                  const std::function<void(int, const cv::Mat&)>& visit);

}  // namespace train
