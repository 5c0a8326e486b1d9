#include "demo.hpp"
#include "scripted_loop.hpp"

#include <gtest/gtest.h>
#include <opencv2/videoio.hpp>

#include <string>

namespace {

struct Method {
    std::string name;
    void (*routine)(cv::VideoCapture&);
    cv::Size window;
};

const Method kHogMethods[] = {
    {"HogDefault", detectWithHogDefault, {64, 128}},
    {"HogDaimler", detectWithHogDaimler, {48, 96}},
};

std::vector<cv::Mat> vtestFrames(int count)
{
    cv::VideoCapture video(VTEST_VIDEO);
    std::vector<cv::Mat> frames;
    cv::Mat frame;
    while (int(frames.size()) < count && video.read(frame))
        frames.push_back(frame.clone());
    return frames;
}

std::vector<cv::Rect> run(const Method& method, std::vector<cv::Mat> frames)
{
    scriptedRun = ScriptedRun();
    scriptedRun.frames = std::move(frames);
    cv::VideoCapture unused;
    method.routine(unused);
    std::vector<cv::Rect> all;
    for (const auto& list : scriptedRun.found)
        all.insert(all.end(), list.begin(), list.end());
    return all;
}

class HogMethod : public testing::TestWithParam<Method> {};

TEST_P(HogMethod, FindsPeopleNoSmallerThanItsWindow)
{
    const std::vector<cv::Rect> boxes = run(GetParam(), vtestFrames(3));
    ASSERT_EQ(scriptedRun.found.size(), 3u);
    EXPECT_FALSE(boxes.empty());
    for (const cv::Rect& box : boxes) {
        EXPECT_GE(box.width, GetParam().window.width) << box;
        EXPECT_GE(box.height, GetParam().window.height) << box;
    }
}

// Frames lower than the window with its margin; OpenCV itself crashes on some.
TEST_P(HogMethod, FramesTooSmallForTheWindowGiveNoBoxes)
{
    std::vector<cv::Mat> frames;
    const int kMargin = 32;
    for (int rows = 1; rows < GetParam().window.height - 2 * kMargin; rows += 6)
        for (int cols : {1, 200})
            frames.emplace_back(rows, cols, CV_8UC3, cv::Scalar(90, 90, 90));
    EXPECT_TRUE(run(GetParam(), frames).empty());
    EXPECT_EQ(scriptedRun.found.size(), frames.size());
}

INSTANTIATE_TEST_SUITE_P(, HogMethod, testing::ValuesIn(kHogMethods),
                         [](const auto& info) { return info.param.name; });

}  // namespace
