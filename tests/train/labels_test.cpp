/*
 * Checks three label helpers. toWindowGeometry reshapes a box to the window's proportions. Labels
 * written with writeLabels and read back with readLabels must match exactly, and frames without
 * boxes must keep their keys. greedyMatches must count one-to-one label and detection pairs with
 * an IoU of at least 0.5, taking the best pair first.
 */
#include "evaluation.hpp"
#include "labels.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

TEST(WindowGeometry, KeepsTheCentreMovedDownAndHalfAsWideAsHigh)
{
    // Worked numbers: height 128 * 0.97 = 124.16, width 62.08, centre x 100 + 32 = 132 unchanged,
    // centre y 200 + 64 = 264 plus 0.027 * 128 = 3.456.
    const cv::Rect2d box = train::toWindowGeometry({100, 200, 64, 128});
    const double height = 128 * 0.97;
    EXPECT_DOUBLE_EQ(box.height, height);
    EXPECT_DOUBLE_EQ(box.width, height / 2);
    EXPECT_DOUBLE_EQ(box.x + box.width / 2, 132);
    EXPECT_DOUBLE_EQ(box.y + box.height / 2, 264 + 0.027 * 128);
}

TEST(LabelFile, ReadsBackEveryBitAndEmptyFrames)
{
    train::FrameLabels labels;
    // Values such as 1/3, 1e-300 and the double just above 2.0 survive the round trip only if
    // every significant digit is written.
    labels[0] = {{0.1, 1.0 / 3, 1e-300, 123456.789012345678}, {std::nextafter(2.0, 3.0), -0.0, 5, 7}};
    // Frame 7 has no boxes, yet it must still appear in the file as a key.
    labels[7] = {};
    labels[499] = {{M_PI, M_E, 48, 96}};
    const std::string path = (std::filesystem::temp_directory_path() / "train-labels-test.txt").string();
    train::writeLabels(path, labels);
    const train::FrameLabels back = train::readLabels(path);
    // The file is removed before any assertion, so a failing check does not leave it behind.
    std::remove(path.c_str());
    ASSERT_EQ(back.size(), labels.size());
    for (const auto& [frame, boxes] : labels) {
        ASSERT_EQ(back.at(frame).size(), boxes.size()) << frame;
        for (size_t i = 0; i < boxes.size(); ++i)
            EXPECT_EQ(back.at(frame)[i], boxes[i]) << frame << " " << i;
    }
}

struct MatchCase {
    const char* name;
    std::vector<cv::Rect2d> labels;
    std::vector<cv::Rect> detections;
    int matches;
};

void PrintTo(const MatchCase& c, std::ostream* out)
{
    *out << c.name;
}

class GreedyMatching : public ::testing::TestWithParam<MatchCase> {};

TEST_P(GreedyMatching, CountsOneToOnePairsWithEnoughOverlap)
{
    const MatchCase& c = GetParam();
    EXPECT_EQ(train::greedyMatches(c.labels, c.detections), c.matches);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GreedyMatching,
    ::testing::Values(
        MatchCase{"Exact", {{0, 0, 10, 20}}, {{0, 0, 10, 20}}, 1},
        // Two detections on one person count once.
        MatchCase{"TwoOnOne", {{0, 0, 10, 20}}, {{0, 0, 10, 20}, {1, 0, 10, 20}}, 1},
        // 10 x 20 inside 10 x 40 is an IoU of exactly 0.5; one row out is below.
        MatchCase{"HalfOverlapCounts", {{0, 0, 10, 40}}, {{0, 0, 10, 20}}, 1},
        MatchCase{"BelowHalfDoesNot", {{0, 0, 10, 40}}, {{0, -1, 10, 20}}, 0},
        // The best pair goes first (IoU 0.82), which leaves the other label
        // and detection (0.54 each with the taken ones) unmatched; matching
        // in label order would have found two.
        MatchCase{"BestPairFirst", {{0, 0, 10, 20}, {4, 0, 10, 20}}, {{3, 0, 10, 20}, {7, 0, 10, 20}}, 1},
        MatchCase{"Nothing", {}, {{0, 0, 10, 20}}, 0}),
    [](const ::testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

}  // namespace
