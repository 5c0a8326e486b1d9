/*
 * Builds a blurred random scene, computes every pooled feature over it, and fits a random
 * four-stage cascade whose stump and stage thresholds come from that image's own windows, so each
 * stage passes a known share of them. The test then walks the window grid, keeping windows that no
 * stage rejects and stepping one extra position after a first-stage rejection. It writes the
 * cascade to XML, loads it into the engine's detector and demands the same rectangles at scale 1.
 * Seeds 1, 2 and 3 each give their own scene and cascade.
 */
#include "cascade.hpp"
#include "feature_pool.hpp"
#include "hog_detector.hpp"
#include "hog_model.hpp"
#include "windows.hpp"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

const cv::Size kImage(320, 240);
constexpr int kStep = 4;
// Windows stop this many pixels short of the right and bottom edges, both in the test's grid and
// in windowPositions.
constexpr int kMargin = 2;

// Blurred random blocks: edges in every direction and at several scales.
cv::Mat randomScene(unsigned seed)
{
    std::mt19937 random(seed);
    cv::Mat image(kImage, CV_8UC1, cv::Scalar(128));
    for (int i = 0; i < 120; ++i) {
        const int x = random() % kImage.width, y = random() % kImage.height;
        const cv::Rect block(x, y, 4 + random() % 40, 4 + random() % 60);
        image(block & cv::Rect(cv::Point(), kImage)).setTo(random() % 256);
    }
    cv::GaussianBlur(image, image, cv::Size(5, 5), 1.2);
    return image;
}

std::vector<cv::Point> windowPositions()
{
    std::vector<cv::Point> points;
    for (int y = 0; y <= kImage.height - train::kWindow.height - kMargin; y += kStep)
        for (int x = 0; x <= kImage.width - train::kWindow.width - kMargin; x += kStep)
            points.emplace_back(x, y);
    return points;
}

// Stumps on random features with thresholds at the median value over the
// image's windows, stage thresholds passing about `keep` of the windows.
train::TrainedCascade randomCascade(const train::PooledImage& image, const std::vector<train::FeatureRect>& pool,
                                    unsigned seed, double keep)
{
    std::mt19937 random(seed);
    train::TrainedCascade cascade{pool, {}, {0.995, 0.5, 0.95, 8}};
    const std::vector<cv::Point> points = windowPositions();
    // Stage s gets 3 + s stumps, so the four stages hold 3, 4, 5 and 6 stumps.
    for (int s = 0; s < 4; ++s) {
        train::TrainedStage stage{{}, 0.f};
        for (int i = 0; i < 3 + s; ++i) {
            // Features that are 0 on most windows would make constant stumps.
            int f = 0;
            std::vector<float> values;
            do {
                f = static_cast<int>(random() % pool.size());
                values.clear();
                for (const cv::Point& p : points)
                    values.push_back(image.value(p, f));
                // nth_element only places the median at index size / 2, which is enough here; the
                // loop draws again until that median is above zero.
                std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
            } while (!(values[values.size() / 2] > 0));
            const float sign = random() % 2 ? 1.f : -1.f;
            // The two outputs have opposite signs, and each magnitude lies between 0.5 and 1.49 in
            // steps of 0.01.
            stage.stumps.push_back({f, values[values.size() / 2], -sign * (0.5f + float(random() % 100) / 100),
                                    sign * (0.5f + float(random() % 100) / 100)});
        }
        std::vector<double> sums;
        for (const cv::Point& p : points)
            sums.push_back(train::stageSum(stage, [&](int f) { return image.value(p, f); }));
        std::sort(sums.begin(), sums.end());
        // The threshold is the sorted sum at index (1 - keep) * n. With keep 0.6 and 1000 windows
        // that is index 400, leaving about 600 sums at or above it; ties can shift the share.
        stage.threshold = static_cast<float>(sums[static_cast<size_t>((1 - keep) * double(sums.size()))]);
        cascade.stages.push_back(stage);
    }
    return cascade;
}

class EngineAgreement : public ::testing::TestWithParam<unsigned> {};

// The engine's search at one scale must accept exactly the windows the
// trainer's evaluation accepts, once 2.4's skip after a first-stage
// rejection is applied; otherwise mined negatives and stage targets would
// not be what the engine sees.
TEST_P(EngineAgreement, SameWindowsAccepted)
{
    const unsigned seed = GetParam();
    const cv::Mat scene = randomScene(seed);
    const auto pool = train::featurePool();
    const auto features = train::enginePool(pool);
    train::PooledImage image(features);
    image.compute(scene);
    const train::TrainedCascade cascade = randomCascade(image, pool, seed, 0.6);

    std::vector<cv::Rect> expected;
    int firstStageRejections = 0;
    for (int y = 0; y <= kImage.height - train::kWindow.height - kMargin; y += kStep)
        for (int x = 0; x <= kImage.width - train::kWindow.width - kMargin; x += kStep) {
            // A negative result is taken as passing every stage; any other value is the index of
            // the stage that rejected the window.
            const int rejected = image.rejectingStage(cascade, {x, y});
            if (rejected < 0)
                expected.emplace_back(cv::Point(x, y), train::kWindow);
            if (rejected == 0) {
                ++firstStageRejections;
                // Added to the loop's own step, this skips the next position, matching the
                // engine's skip after a first-stage rejection.
                x += kStep;
            }
        }
    // Both must be non-zero, or the test would not exercise acceptance and the skip.
    ASSERT_GT(expected.size(), 0u);
    ASSERT_GT(firstStageRejections, 0);

    const std::string xml = train::cascadeXml(cascade);
    // The XML is parsed from memory, so nothing touches the disk.
    cv::FileStorage storage(xml, cv::FileStorage::READ | cv::FileStorage::MEMORY);
    auto model = hogcascade::detail::readHogModel(storage.getFirstTopLevelNode());
    ASSERT_TRUE(model);
    hogcascade::detail::HogDetector detector(std::move(*model));
    std::vector<cv::Rect> found;
    detector.findCandidates(scene, found, 1.1, train::kWindow, train::kWindow);  // the one scale 1
    EXPECT_EQ(found, expected);
}

INSTANTIATE_TEST_SUITE_P(Seeds, EngineAgreement, ::testing::Values(1u, 2u, 3u));

}  // namespace
