/*
 * Checks the hogcascade classifier on frames of the sample video against stored golden results and
 * against edge cases. The golden cases compare grouped rectangles and raw candidate counts per
 * frame with CSV files, for two models. Other tests check that colour layouts and a matching grey
 * image agree, that input images stay unmodified, that the thread count leaves the result sets
 * unchanged, and how images too small for a window, an unloaded classifier and unsupported input
 * behave.
 */
#include "hogcascade/cascade_classifier.hpp"
#include "test_data.hpp"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace hogcascade::test {
namespace {

using RectSet = std::set<std::tuple<int, int, int, int>>;

// A set makes the comparison independent of detection order, and duplicate rectangles collapse
// into one entry.
RectSet asSet(const std::vector<cv::Rect>& rects)
{
    RectSet set;
    for (const cv::Rect& r : rects)
        set.insert({r.x, r.y, r.width, r.height});
    return set;
}

// Rows of a CSV file with a header line, as integers.
std::vector<std::vector<int>> readCsv(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::vector<int>> rows;
    std::string line;
    // This first read drops the header line.
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<int> row;
        std::stringstream fields(line);
        for (std::string field; std::getline(fields, field, ',');)
            row.push_back(std::stoi(field));
        rows.push_back(row);
    }
    return rows;
}

// Each row is frame, x, y, width, height. A frame with no row gets no entry, which the golden test
// reads as an empty set.
std::map<int, RectSet> goldenRects(const std::string& path)
{
    std::map<int, RectSet> perFrame;
    for (const std::vector<int>& row : readCsv(path))
        perFrame[row.at(0)].insert({row.at(1), row.at(2), row.at(3), row.at(4)});
    return perFrame;
}

// Each row is frame and raw count. A repeated frame keeps its last count.
std::map<int, int> goldenCounts(const std::string& path)
{
    std::map<int, int> counts;
    for (const std::vector<int>& row : readCsv(path))
        counts[row.at(0)] = row.at(1);
    return counts;
}

// With minNeighbors 0 the result is the raw candidates, ungrouped. The tests compare these counts
// with the golden files.
std::vector<cv::Rect> detect(CascadeClassifier& classifier, const cv::Mat& image, int minNeighbors = kMinNeighbors)
{
    std::vector<cv::Rect> found;
    classifier.detectMultiScale(image, found, kScaleFactor, minNeighbors, 0, kMinSize, kMaxSize);
    return found;
}

struct GoldenCase {
    const char* name;
    std::string model;
    std::string rects;
    std::string counts;
};

std::ostream& operator<<(std::ostream& out, const GoldenCase& c)
{
    return out << c.name;
}

class Golden : public ::testing::TestWithParam<GoldenCase> {
protected:
    void SetUp() override
    {
        // ASSERT in SetUp stops the test when the model file fails to load.
        ASSERT_TRUE(classifier_.load(dataFile(GetParam().model)));
    }
    CascadeClassifier classifier_;
};

TEST_P(Golden, GroupedRectanglesPerFrame)
{
    const std::map<int, RectSet> golden = goldenRects(dataFile(GetParam().rects));
    ASSERT_FALSE(golden.empty());
    // Every frame below kGoldenFrames is checked, including frames absent from the file, which
    // must give no rectangles.
    for (int frame = 0; frame < kGoldenFrames; ++frame) {
        const auto expected = golden.find(frame);
        EXPECT_EQ(asSet(detect(classifier_, videoFrame(frame))),
                  expected == golden.end() ? RectSet() : expected->second)
            << "frame " << frame;
    }
}

// Raw candidates show position, skip and stage faults that grouping hides.
TEST_P(Golden, RawCandidateCountsPerFrame)
{
    const std::map<int, int> golden = goldenCounts(dataFile(GetParam().counts));
    // The counts file must hold one row per frame, with zero counts included.
    ASSERT_EQ(golden.size(), static_cast<size_t>(kGoldenFrames));
    for (int frame = 0; frame < kGoldenFrames; ++frame)
        EXPECT_EQ(static_cast<int>(detect(classifier_, videoFrame(frame), 0).size()), golden.at(frame))
            << "frame " << frame;
}

INSTANTIATE_TEST_SUITE_P(
    Vtest, Golden,
    ::testing::Values(GoldenCase{"stumps", kPedestrians, "hogcascade-golden-vtest.csv",
                                 "hogcascade-golden-vtest-counts.csv"},
                      GoldenCase{"depth2", kPedestriansDepth2, "hogcascade-golden-depth2-vtest.csv",
                                 "hogcascade-golden-depth2-vtest-counts.csv"}),
    [](const ::testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

class Pedestrians : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(classifier_.load(dataFile(kPedestrians))); }
    CascadeClassifier classifier_;
};

// Frame 25 is one where 4.6's grey conversion would change a rectangle.
TEST_F(Pedestrians, ColourLayoutsAndTheirGreyGiveOneResult)
{
    const cv::Mat& bgr = videoFrame(25);
    const std::vector<cv::Rect> expected = detect(classifier_, bgr);
    cv::Mat bgra;
    cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
    EXPECT_EQ(detect(classifier_, bgra), expected);

    // A grey image built with the fourteen-bit rule that toGrey24 uses, so it should give the same
    // rectangles as the colour frame.
    cv::Mat grey24(bgr.size(), CV_8UC1);
    for (int y = 0; y < bgr.rows; ++y)
        for (int x = 0; x < bgr.cols; ++x) {
            const cv::Vec3b p = bgr.at<cv::Vec3b>(y, x);
            // The weights sum to 16384 and 8192 is half of that, so the result rounds to nearest.
            // White gives (16384 x 255 + 8192) >> 14 = 255.
            grey24.at<uchar>(y, x) = static_cast<uchar>((1868 * p[0] + 9617 * p[1] + 4899 * p[2] + 8192) >> 14);
        }
    EXPECT_EQ(detect(classifier_, grey24), expected);
}

// A grey frame goes in unconverted; the colour frame after it must not be
// converted into the caller's grey image.
TEST_F(Pedestrians, LeavesTheCallersImagesAlone)
{
    cv::Mat grey;
    cv::cvtColor(videoFrame(1), grey, cv::COLOR_BGR2GRAY);
    const cv::Mat greyBefore = grey.clone();
    const cv::Mat colourBefore = videoFrame(2).clone();
    detect(classifier_, grey);
    detect(classifier_, videoFrame(2));
    // The infinity norm of the difference is 0 only if no pixel changed.
    EXPECT_EQ(cv::norm(grey, greyBefore, cv::NORM_INF), 0);
    EXPECT_EQ(cv::norm(videoFrame(2), colourBefore, cv::NORM_INF), 0);
}

TEST_F(Pedestrians, SameSetsWithOneThreadAsWithAll)
{
    // The thread count is restored after each frame so that later tests run with the original
    // setting.
    const int threads = cv::getNumThreads();
    for (int frame : {0, 25, 43, 70, 99}) {
        const std::vector<cv::Rect> raw = detect(classifier_, videoFrame(frame), 0);
        const std::vector<cv::Rect> grouped = detect(classifier_, videoFrame(frame));
        cv::setNumThreads(1);
        EXPECT_EQ(asSet(detect(classifier_, videoFrame(frame), 0)), asSet(raw)) << "frame " << frame;
        EXPECT_EQ(asSet(detect(classifier_, videoFrame(frame))), asSet(grouped)) << "frame " << frame;
        cv::setNumThreads(threads);
    }
}

// Images without room for one window: no scale, nothing found, and the list
// is still cleared as 2.4 cleared it.
TEST_F(Pedestrians, ImagesSmallerThanTheWindowGiveNothing)
{
    // The sizes run from an empty image up to one pixel beyond the 48 x 96 window in one direction
    // only. Each must come back empty.
    const cv::Mat images[] = {cv::Mat(), cv::Mat(1, 1, CV_8UC3, cv::Scalar::all(9)),
                              cv::Mat(95, 47, CV_8UC1, cv::Scalar(50)), cv::Mat(96, 48, CV_8UC3, cv::Scalar::all(50)),
                              cv::Mat(300, 48, CV_8UC1, cv::Scalar(50)), cv::Mat(97, 600, CV_8UC1, cv::Scalar(50))};
    for (const cv::Mat& image : images) {
        // The pre-filled rectangle shows that the list is cleared, not merely left without
        // additions.
        std::vector<cv::Rect> found{cv::Rect(1, 2, 3, 4)};
        classifier_.detectMultiScale(image, found, kScaleFactor, 0, 0, kMinSize, kMaxSize);
        EXPECT_TRUE(found.empty()) << image.size();
    }
}

// Just room for the first positions: the window sits at the image's edge.
TEST_F(Pedestrians, WindowAtTheImageEdgeIsSafe)
{
    // 98 x 50 is two pixels beyond the window each way. Any hit must be the window at the origin.
    cv::Mat noise(98, 50, CV_8UC1);
    cv::randu(noise, 0, 256);
    std::vector<cv::Rect> found;
    // Default-constructed sizes replace kMinSize and kMaxSize here.
    classifier_.detectMultiScale(noise, found, kScaleFactor, 0, 0, cv::Size(), cv::Size());
    for (const cv::Rect& r : found)
        EXPECT_EQ(r, cv::Rect(0, 0, 48, 96));
}

TEST(EmptyClassifier, LeavesTheListAsItWas)
{
    // An unloaded classifier reports empty, and detectMultiScale returns the list exactly as it
    // was given, unlike the small-image case, which clears it.
    CascadeClassifier classifier;
    EXPECT_TRUE(classifier.empty());
    std::vector<cv::Rect> found{cv::Rect(1, 2, 3, 4)};
    classifier.detectMultiScale(videoFrame(0), found);
    EXPECT_EQ(found, std::vector<cv::Rect>{cv::Rect(1, 2, 3, 4)});
}

TEST_F(Pedestrians, RefusesWhatOpenCVRefuses)
{
    std::vector<cv::Rect> found;
    // Both a float image and a scale factor of 1.0 must throw cv::Exception.
    cv::Mat floats(200, 200, CV_32FC1, cv::Scalar(0));
    EXPECT_THROW(classifier_.detectMultiScale(floats, found), cv::Exception);
    EXPECT_THROW(classifier_.detectMultiScale(videoFrame(0), found, 1.0), cv::Exception);
}

}  // namespace
}  // namespace hogcascade::test
