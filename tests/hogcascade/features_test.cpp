#include "hog_features.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace hogcascade::detail {
namespace {

// Sum of one channel over the whole image, from the integral's corner.
float channelTotal(const IntegralChannels& channels, int channel)
{
    return channels.value(channel, channels.rows() - 1, channels.cols() - 1);
}

// One channel of one pixel, by the four corners of the integral.
float pixelValue(const IntegralChannels& c, int x, int y, int channel)
{
    return ((c.value(channel, y, x) - c.value(channel, y, x + 1)) - c.value(channel, y + 1, x)) +
           c.value(channel, y + 1, x + 1);
}

cv::Mat rampImage(int stepX, int stepY)
{
    cv::Mat image(3, 3, CV_8UC1);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            image.at<uchar>(y, x) = static_cast<uchar>(100 + stepX * x + stepY * y);
    return image;
}

// The centre pixel of a 3 x 3 ramp: all of its magnitude in one bin.
struct RampCase {
    const char* name;
    int stepX;
    int stepY;
    int bin;
    float centreMagnitude;  // centred difference: twice the step
};

std::ostream& operator<<(std::ostream& out, const RampCase& c)
{
    return out << c.name;
}

class Ramps : public ::testing::TestWithParam<RampCase> {};

TEST_P(Ramps, CentrePixelFillsOneBin)
{
    const RampCase& c = GetParam();
    IntegralChannels channels;
    channels.compute(rampImage(c.stepX, c.stepY));
    EXPECT_FLOAT_EQ(pixelValue(channels, 1, 1, kMagnitudeChannel), c.centreMagnitude);
    for (int bin = 0; bin < kBins; ++bin) {
        const float value = pixelValue(channels, 1, 1, kMagnitudeChannel + 1 + bin);
        if (bin == c.bin)
            EXPECT_FLOAT_EQ(value, c.centreMagnitude);
        else
            EXPECT_EQ(value, 0.f) << "bin " << bin;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Directions, Ramps,
    ::testing::Values(RampCase{"rising_right", 10, 0, 8, 20.f}, RampCase{"falling_right", -10, 0, 8, 20.f},
                      RampCase{"rising_down", 0, 10, 4, 20.f}, RampCase{"rising_up", 0, -10, 4, 20.f},
                      RampCase{"diagonal", 10, 10, 1, std::sqrt(800.f)},
                      RampCase{"anti_diagonal", 10, -10, 6, std::sqrt(800.f)},
                      RampCase{"steep", 1, 20, 3, std::sqrt(1604.f)}),
    [](const ::testing::TestParamInfo<RampCase>& info) { return std::string(info.param.name); });

// Border pixels difference against themselves (replication): 10 + 20 + 10
// per row, not the jump to an implicit 0 outside.
TEST(Ramps, BorderReplicatesTheEdgePixels)
{
    IntegralChannels channels;
    channels.compute(rampImage(10, 0));
    EXPECT_EQ(channelTotal(channels, kMagnitudeChannel), 120.f);
    EXPECT_EQ(channelTotal(channels, kMagnitudeChannel + 1 + 8), 120.f);
}

TEST(Ramps, FlatImageGivesZeroArrays)
{
    IntegralChannels channels;
    channels.compute(cv::Mat(3, 3, CV_8UC1, cv::Scalar(77)));
    for (int channel = 0; channel < kChannels; ++channel)
        EXPECT_EQ(channelTotal(channels, channel), 0.f) << "channel " << channel;
}

// The bin table near its edges: 0/180 degrees is bin 8, exact verticals land
// on 4, the diagonals in the middle of bins 1 and 6.
TEST(GradientCode, BinsAroundTheCircle)
{
    const struct {
        int dx, dy, bin;
    } cases[] = {{1, 0, 8}, {-1, 0, 8}, {0, 0, 8}, {0, 1, 4}, {0, -1, 4}, {255, 255, 1},
                 {-255, -255, 1}, {5, -5, 6}, {-5, 5, 6}, {255, 1, 8}, {1, 255, 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(gradientCode(c.dx, c.dy).bin, c.bin) << c.dx << "," << c.dy;
        EXPECT_EQ(gradientCode(c.dx, c.dy).magnitude, std::sqrt(static_cast<float>(c.dx * c.dx + c.dy * c.dy)));
    }
}

// A 32 x 32 image, dark left of column 20, bright from it on: the edge runs
// through the right-hand cells of the block 8 8 8 8 (pixels 8..23).
cv::Mat verticalEdge()
{
    cv::Mat image(32, 32, CV_8UC1, cv::Scalar(0));
    image.colRange(20, 32).setTo(200);
    return image;
}

std::vector<float> blockComponents(const cv::Mat& image)
{
    IntegralChannels channels;
    channels.compute(image);
    std::vector<float> values;
    for (int component = 0; component < kBlockComponents; ++component) {
        const int cell = component / kBins;
        const HogFeature feature{cv::Rect(8 + (cell % 2) * 8, 8 + (cell / 2) * 8, 8, 8), cv::Rect(8, 8, 16, 16),
                                 component % kBins};
        values.push_back(featureValue(channels.at(0, 0), placeFeature(feature, channels)));
    }
    return values;
}

TEST(FeatureValue, EdgeInRightCellsSplitsBetweenTheirBin8)
{
    const std::vector<float> values = blockComponents(verticalEdge());
    const int topRightBin8 = 17, bottomRightBin8 = 35;
    for (int component = 0; component < kBlockComponents; ++component) {
        if (component == topRightBin8 || component == bottomRightBin8)
            EXPECT_NEAR(values[component], 0.5f, 1e-6f) << component;
        else
            EXPECT_EQ(values[component], 0.f) << component;
    }
}

TEST(FeatureValue, FlatImageGivesZerosNotNaN)
{
    for (float value : blockComponents(cv::Mat(32, 32, CV_8UC1, cv::Scalar(90))))
        EXPECT_EQ(value, 0.f);
}

TEST(FeatureValue, WindowOffsetMovesTheBlock)
{
    // Seen from a window 4 pixels to the right the block lies at 12..27, so
    // the edge columns 19 and 20 fall one into each half.
    IntegralChannels channels;
    channels.compute(verticalEdge());
    const HogFeature topLeftBin8{cv::Rect(8, 8, 8, 8), cv::Rect(8, 8, 16, 16), 8};
    EXPECT_NEAR(featureValue(channels.at(0, 4), placeFeature(topLeftBin8, channels)), 0.25f, 1e-6f);
}

TEST(Grey24, UsesTheFourteenBitRule)
{
    // (1868 B + 9617 G + 4899 R + 8192) >> 14; for the last pixel 4.6's
    // 15-bit rule gives 52, so a conversion by cvtColor is caught.
    const struct {
        uchar b, g, r, grey;
    } cases[] = {{0, 0, 0, 0}, {255, 255, 255, 255}, {255, 0, 0, 29}, {0, 255, 0, 150}, {0, 0, 255, 76}, {0, 75, 25, 51}};
    for (const auto& c : cases) {
        cv::Mat bgr(1, 1, CV_8UC3, cv::Scalar(c.b, c.g, c.r)), grey;
        toGrey24(bgr, grey);
        EXPECT_EQ(grey.at<uchar>(0, 0), c.grey) << int(c.b) << "," << int(c.g) << "," << int(c.r);
    }
}

}  // namespace
}  // namespace hogcascade::detail
