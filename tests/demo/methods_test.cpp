/*
 * Tests the four detection routines through the scripted loop instead of a window. Each run fills
 * the global scriptedRun with the frames to hand over and then reads back the boxes found per
 * frame. The HOG methods are checked on frames of the sample walk and on frames too low for their
 * window. The cascade methods run in a fresh temporary working directory, so only the model file
 * each case places there can be loaded, and their standard error is captured to check for the
 * missing-model message.
 */
#include "demo.hpp"
#include "scripted_loop.hpp"

#include <gtest/gtest.h>
#include <opencv2/videoio.hpp>

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// window is the size of the routine's detection window, and every box the routine finds must be at
// least this large.
struct Method {
    std::string name;
    void (*routine)(cv::VideoCapture&);
    cv::Size window;
};

// Lets googletest show a parameter by its name in test output.
void PrintTo(const Method& method, std::ostream* out)
{
    *out << method.name;
}

const Method kHogMethods[] = {
    {"HogDefault", detectWithHogDefault, {64, 128}},
    {"HogDaimler", detectWithHogDaimler, {48, 96}},
};

// Returns up to count frames from the sample video, or fewer if the video ends first. clone is
// needed because read refills the same Mat on each call.
std::vector<cv::Mat> vtestFrames(int count)
{
    cv::VideoCapture video(VTEST_VIDEO);
    std::vector<cv::Mat> frames;
    cv::Mat frame;
    while (int(frames.size()) < count && video.read(frame))
        frames.push_back(frame.clone());
    return frames;
}

// Resetting scriptedRun makes found and loopsRun start from zero. The capture passed to the
// routine is never opened, because the scripted loop ignores it. The boxes of all frames are
// flattened into one list.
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
    // Three per-frame lists show that the loop handed every frame to the step.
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
    // Heights step by 6 from 1 up to below the window height less both margins. For the 64 x 128
    // window that is 1 to 61, for 48 x 96 it is 1 to 31, and each height is tried 1 and 200
    // columns wide.
    for (int rows = 1; rows < GetParam().window.height - 2 * kMargin; rows += 6)
        for (int cols : {1, 200})
            frames.emplace_back(rows, cols, CV_8UC3, cv::Scalar(90, 90, 90));
    EXPECT_TRUE(run(GetParam(), frames).empty());
    // Each frame still reaches the step. The size guard gives an empty list for it rather than
    // skipping it.
    EXPECT_EQ(scriptedRun.found.size(), frames.size());
}

INSTANTIATE_TEST_SUITE_P(, HogMethod, testing::ValuesIn(kHogMethods),
                         [](const auto& info) { return info.param.name; });

namespace fs = std::filesystem;

// The cascade methods read their model by relative name: each case runs in a
// fresh working directory holding just the files it names.
class CascadeMethod : public testing::Test {
protected:
    void SetUp() override
    {
        previous_ = fs::current_path();
        // The process id keeps test processes that run at the same time out of each other's
        // directory.
        directory_ = fs::temp_directory_path() / ("morvatel-methods-" + std::to_string(::getpid()));
        fs::create_directories(directory_);
        fs::current_path(directory_);
    }
    void TearDown() override
    {
        // The original working directory is restored so later tests find their relative paths
        // again.
        fs::current_path(previous_);
        fs::remove_all(directory_);
    }
    // copy_file fails if the target name already exists, so callers remove both names first.
    static void place(const char* model, const char* asName) { fs::copy_file(model, asName); }

    // What the routine writes on standard error, and the boxes of the frames.
    std::string runCapturingErrors(void (*routine)(cv::VideoCapture&), int frames)
    {
        std::ostringstream errors;
        // Standard error goes into the string stream for the duration of the run only.
        std::streambuf* old = std::cerr.rdbuf(errors.rdbuf());
        run({"", routine, {}}, vtestFrames(frames));
        std::cerr.rdbuf(old);
        return errors.str();
    }

private:
    fs::path previous_;
    fs::path directory_;
};

const char kHogCascadeFile[] = "hogcascade_pedestrians.xml";
const char kHaarCascadeFile[] = "haarcascade_fullbody.xml";

struct CascadeCase {
    const char* name;
    void (*routine)(cv::VideoCapture&);
    const char* model;     // copied into the working directory
    const char* fileName;  // under this name
};

// The last two cases place the other method's model under the expected name. Each routine must
// still run silently and find boxes within the limits.
const CascadeCase kCascadeCases[] = {
    {"HogCascade", detectWithHogCascade, HOG_CASCADE_MODEL, kHogCascadeFile},
    {"HaarCascade", detectWithHaarCascade, HAAR_CASCADE_MODEL, kHaarCascadeFile},
    {"HogCascadeGivenHaar", detectWithHogCascade, HAAR_CASCADE_MODEL, kHogCascadeFile},
    {"HaarCascadeGivenHog", detectWithHaarCascade, HOG_CASCADE_MODEL, kHaarCascadeFile},
};

TEST_F(CascadeMethod, FindsPeopleWithinTheSizeLimits)
{
    for (const CascadeCase& c : kCascadeCases) {
        SCOPED_TRACE(c.name);
        fs::remove(kHogCascadeFile);
        fs::remove(kHaarCascadeFile);
        place(c.model, c.fileName);
        EXPECT_EQ(runCapturingErrors(c.routine, 3), "");
        // A count of 1 after the reset in run shows the model loaded and the loop ran once.
        ASSERT_EQ(scriptedRun.loopsRun, 1);
        std::size_t boxes = 0;
        for (const auto& list : scriptedRun.found)
            for (const cv::Rect& box : list) {
                ++boxes;
                // Each box must lie between 48 x 96 and 100 x 200.
                EXPECT_TRUE(box.width >= 48 && box.height >= 96 && box.width <= 100 && box.height <= 200)
                    << box;
            }
        EXPECT_GT(boxes, 0u);
    }
}

// Without its model a method reports it and never starts the loop.
TEST_F(CascadeMethod, MissingModelIsReportedAndNoFrameIsRead)
{
    for (auto routine : {detectWithHogCascade, detectWithHaarCascade}) {
        // No model is placed in this test's directory, so each routine must print exactly this
        // line and return before the loop.
        EXPECT_EQ(runCapturingErrors(routine, 1), "ERROR: Could not load classifier cascade\n");
        EXPECT_EQ(scriptedRun.loopsRun, 0);
    }
}

}  // namespace
