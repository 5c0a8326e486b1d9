/*
 * Checks planScales, which takes an image size, the 48 x 96 window, a scale factor and size
 * limits, and lists the scales to search. Each scale carries its factor, the window grown by it
 * and the image shrunk by it. Each case gives the whole expected list; factors are compared within
 * 1e-9 and sizes exactly.
 */
#include "scale_plan.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hogcascade::detail {
namespace {

const cv::Size kWindow(48, 96);
const cv::Size kMinSize(48, 96);
const cv::Size kMaxSize(100, 200);
constexpr double kScaleFactor = 1.1;

// Expected entry: the factor, the window times the factor, and the image divided by it, both sizes
// rounded.
struct PlannedScale {
    double factor;
    cv::Size window;
    cv::Size scaled;
};

struct PlanCase {
    const char* name;
    cv::Size image;
    cv::Size minSize;
    cv::Size maxSize;
    std::vector<PlannedScale> expected;
};

std::ostream& operator<<(std::ostream& out, const PlanCase& c)
{
    return out << c.name;
}

// Window sizes are the same for every image: the factor decides them.
std::vector<PlannedScale> demoPlan(const std::vector<cv::Size>& scaled)
{
    // The factors are the powers of 1.1, and each window is 48 x 96 times its factor, rounded: 96
    // * 1.4641 = 140.55 gives 141. The eighth, 94 x 187, is the last within maxSize 100 x 200,
    // since 48 * 1.1^8 = 102.9 rounds to 103.
    const double factors[] = {1, 1.1, 1.21, 1.331, 1.4641, 1.61051, 1.771561, 1.9487171};
    const cv::Size windows[] = {{48, 96}, {53, 106}, {58, 116}, {64, 128}, {70, 141}, {77, 155}, {85, 170}, {94, 187}};
    std::vector<PlannedScale> plan;
    for (size_t k = 0; k < scaled.size(); ++k)
        plan.push_back({factors[k], windows[k], scaled[k]});
    return plan;
}

class ScalePlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(ScalePlan, VisitsTheScalesOf24)
{
    const PlanCase& c = GetParam();
    const std::vector<ScaleStep> plan = planScales(c.image, kWindow, kScaleFactor, c.minSize, c.maxSize);
    ASSERT_EQ(plan.size(), c.expected.size());
    for (size_t k = 0; k < plan.size(); ++k) {
        EXPECT_NEAR(plan[k].factor, c.expected[k].factor, 1e-9) << "scale " << k;
        EXPECT_EQ(plan[k].window, c.expected[k].window) << "scale " << k;
        EXPECT_EQ(plan[k].scaled, c.expected[k].scaled) << "scale " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ScalePlan,
    ::testing::Values(
        PlanCase{"video_768x576", {768, 576}, kMinSize, kMaxSize,
                 demoPlan({{768, 576}, {698, 524}, {635, 476}, {577, 433}, {525, 393}, {477, 358}, {434, 325},
                           {394, 296}})},
        PlanCase{"camera_640x480", {640, 480}, kMinSize, kMaxSize,
                 demoPlan({{640, 480}, {582, 436}, {529, 397}, {481, 361}, {437, 328}, {397, 298}, {361, 271},
                           {328, 246}})},
        PlanCase{"camera_320x240", {320, 240}, kMinSize, kMaxSize,
                 demoPlan({{320, 240}, {291, 218}, {264, 198}, {240, 180}, {219, 164}, {199, 149}, {181, 135},
                           {164, 123}})},
        // minSize skips the small scales and goes on; it does not stop the loop.
        PlanCase{"min_size_skips", {320, 240}, {60, 120}, kMaxSize,
                 {{1.331, {64, 128}, {240, 180}},
                  {1.4641, {70, 141}, {219, 164}},
                  {1.61051, {77, 155}, {199, 149}},
                  {1.771561, {85, 170}, {181, 135}},
                  {1.9487171, {94, 187}, {164, 123}}}},
        // No maxSize: on until the scaled image no longer holds the window
        // (240 / 1.1^10 rounds to 93 < 96).
        PlanCase{"no_max_size", {320, 240}, kMinSize, {0, 0},
                 [] {
                     // Past the eighth scale the window outgrows maxSize, so these two scales
                     // appear only because a maxSize of 0 x 0 sets no upper limit.
                     std::vector<PlannedScale> plan = demoPlan({{320, 240}, {291, 218}, {264, 198}, {240, 180},
                                                                {219, 164}, {199, 149}, {181, 135}, {164, 123}});
                     plan.push_back({2.14358881, {103, 206}, {149, 112}});
                     plan.push_back({2.357947691, {113, 226}, {136, 102}});
                     return plan;
                 }()},
        PlanCase{"image_as_large_as_window", {48, 96}, kMinSize, kMaxSize, {}},
        PlanCase{"image_smaller_than_window", {40, 300}, kMinSize, kMaxSize, {}},
        PlanCase{"empty_image", {0, 0}, kMinSize, kMaxSize, {}}),
    [](const ::testing::TestParamInfo<PlanCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hogcascade::detail
