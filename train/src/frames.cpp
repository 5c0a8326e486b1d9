/*
 * Guards the frame ranges that training and evaluation may read, and feeds the chosen video frames
 * to a callback. forEachFrame checks the range before opening the file, then decodes from frame 0,
 * so asking for late frames still costs decoding every earlier one.
 */
#include "frames.hpp"

#include <opencv2/videoio.hpp>

namespace train {

void checkFrameRange(int first, int end)
{
    if (first < 0 || end < first)
        throw FrameGuardError("bad frame range " + std::to_string(first) + "-" + std::to_string(end));
    if (end > kValidationFramesEnd)
        throw FrameGuardError("frames from " + std::to_string(kValidationFramesEnd) +
                              " on are kept for independent checks; refusing to read up to frame " +
                              std::to_string(end - 1));
}

void forEachFrame(const std::string& video, int first, int end,
                  const std::function<void(int, const cv::Mat&)>& visit)
{
    checkFrameRange(first, end);
    cv::VideoCapture capture(video);
    if (!capture.isOpened())
        throw std::runtime_error("cannot open video " + video);
    cv::Mat frame;
    // Seeking in DivX is not frame-exact, so decode from the start.
    for (int index = 0; index < end; ++index) {
        if (!capture.read(frame) || frame.empty())
            throw std::runtime_error("video " + video + " ends before frame " + std::to_string(index));
        // Frames before first are decoded only to move the stream forward. The same cv::Mat object
        // is passed on every call, so a callback that keeps frames must clone them.
        if (index >= first)
            visit(index, frame);
    }
}

}  // namespace train
