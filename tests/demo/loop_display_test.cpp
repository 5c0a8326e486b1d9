// The real loop, where no window can be shown: it must say so before the
// toolkit's first window would end the process.
#include "demo.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

namespace {

struct NoDisplay {
    const char* name;
    const char* display;  // nullptr: unset
};

class LoopWithoutDisplay : public testing::TestWithParam<NoDisplay> {};

TEST_P(LoopWithoutDisplay, RefusesBeforeTheFirstWindow)
{
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("WAYLAND_DISPLAY");
    if (GetParam().display)
        setenv("DISPLAY", GetParam().display, 1);
    else
        unsetenv("DISPLAY");

    cv::VideoCapture source(VTEST_VIDEO);
    bool detected = false;
    EXPECT_THROW(runDetectionLoop(source, [&](const cv::Mat&, std::vector<cv::Rect>&) { detected = true; }),
                 std::runtime_error);
    EXPECT_FALSE(detected);
}

const NoDisplay kNoDisplays[] = {
    {"Unset", nullptr},
    {"Empty", ""},
    {"NoServer", ":250"},
};

INSTANTIATE_TEST_SUITE_P(, LoopWithoutDisplay, testing::ValuesIn(kNoDisplays),
                         [](const auto& info) { return info.param.name; });

}  // namespace
