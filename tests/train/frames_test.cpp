/*
 * Checks the frame guard. checkFrameRange accepts a range first to end only when 0 <= first <= end
 * <= 500, so 499-500 and the empty 0-0 pass while 499-501, a negative start and a reversed range
 * throw FrameGuardError. forEachFrame must throw before it opens the video. trainCascade must
 * refuse a framesEnd one past kTrainFramesEnd.
 */
#include "frames.hpp"

#include <gtest/gtest.h>

namespace {

struct RangeCase {
    int first;
    int end;
    bool allowed;
};

// gtest prints each case with this, so a failure names its range.
void PrintTo(const RangeCase& c, std::ostream* out)
{
    *out << "frames " << c.first << "-" << c.end;
}

class FrameGuard : public ::testing::TestWithParam<RangeCase> {};

TEST_P(FrameGuard, AllowsOnlyFramesBelow500)
{
    const RangeCase c = GetParam();
    if (c.allowed)
        EXPECT_NO_THROW(train::checkFrameRange(c.first, c.end));
    else
        EXPECT_THROW(train::checkFrameRange(c.first, c.end), train::FrameGuardError);
}

INSTANTIATE_TEST_SUITE_P(Ranges, FrameGuard,
                         ::testing::Values(RangeCase{0, 400, true}, RangeCase{400, 500, true},
                                           RangeCase{499, 500, true}, RangeCase{0, 0, true},
                                           RangeCase{499, 501, false}, RangeCase{500, 501, false},
                                           RangeCase{0, 795, false}, RangeCase{-1, 10, false},
                                           RangeCase{10, 5, false}));

// The guard must act before anything is decoded: a missing video is never
// even opened when the range reaches frame 500.
TEST(FrameGuardReader, RefusesFrame500BeforeOpeningTheVideo)
{
    int visited = 0;
    // The path does not exist, so the guard must act before the video is opened, and visited must
    // stay 0.
    EXPECT_THROW(train::forEachFrame("/nonexistent/video.avi", 500, 501, [&](int, const cv::Mat&) { ++visited; }),
                 train::FrameGuardError);
    EXPECT_EQ(visited, 0);
}

}  // namespace

#include "trainer.hpp"

namespace {

TEST(FrameGuardTraining, RefusesTrainingOnValidationFrames)
{
    train::TrainOptions options;
    options.video = "/nonexistent/video.avi";
    // One frame past the limit is enough to be refused.
    options.framesEnd = train::kTrainFramesEnd + 1;
    EXPECT_THROW(train::trainCascade(options), train::FrameGuardError);
}

}  // namespace
