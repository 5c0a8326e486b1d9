#pragma once

#include "hog_model.hpp"

#include <opencv2/core.hpp>

#include <array>

#include <cstddef>
#include <vector>

namespace hogcascade::detail {

// The integral arrays: the magnitude sum, then one sum per bin.
constexpr int kMagnitudeChannel = 0;
constexpr int kChannels = 10;

// BGR(A) to grey with OpenCV 2.4's 14-bit coefficients (4.6's differ in the
// last bit now and then), into `buffer`. One-channel input is returned as it
// is, and `buffer` is then left alone, so it never aliases the caller's image.
const cv::Mat& toGrey24(const cv::Mat& image, cv::Mat& buffer);

struct GradientCode {
    float magnitude;
    int bin;
};

// Magnitude and orientation bin of the gradient (dx, dy), each in -255..255,
// with the angle taken from cv::cartToPolar as 2.4 did.
GradientCode gradientCode(int dx, int dy);

// Float integral images of the 10 channels of an 8-bit grey image, in 2.4's
// summation order: (rows + 1) x (cols + 1) pixels, first row and column 0.
// One plane per channel: windows 4 pixels apart read corners 16 bytes apart,
// so neighbouring windows share cache lines.
class IntegralChannels {
public:
    void compute(const cv::Mat& grey);

    // compute() in its three steps, for a caller spreading the rows and
    // strips of several images over threads: prepare(), then seedRows() over
    // every row, then fillStrip() for every strip.
    void prepare(const cv::Mat& grey);
    void seedRows(const cv::Mat& grey, int firstRow, int endRow);
    void fillStrip(const cv::Mat& grey, int strip);
    int strips() const { return strips_; }

    int cols() const { return cols_; }
    int rows() const { return rows_; }
    // A window's origin; a feature adds offsets from offset() to it.
    const float* at(int y, int x) const { return data_.data() + offset(y, x, 0); }
    std::ptrdiff_t offset(int y, int x, int channel) const
    {
        return static_cast<std::ptrdiff_t>(channel) * planeSize() + static_cast<std::ptrdiff_t>(y) * cols_ + x;
    }
    float value(int channel, int y, int x) const { return data_[offset(y, x, channel)]; }

private:
    float* seed(int row, int strip) { return seeds_.data() + (static_cast<size_t>(row) * strips_ + strip) * kChannels; }
    std::ptrdiff_t planeSize() const { return static_cast<std::ptrdiff_t>(rows_) * cols_; }

    // Both kept between calls to avoid reallocation.
    std::vector<float> data_;
    std::vector<float> seeds_;  // row sums just left of each strip, per row
    int cols_ = 0;
    int rows_ = 0;
    int strips_ = 0;
};

// Where a feature's corners lie in one image's integral arrays, relative to
// the window origin, in 2.4's order: top-left, top-right, bottom-left,
// bottom-right.
struct FeatureCorners {
    std::array<std::ptrdiff_t, 4> cell;   // in the feature's bin channel
    std::array<std::ptrdiff_t, 4> block;  // in the magnitude channel
};

FeatureCorners placeFeature(const HogFeature& feature, const IntegralChannels& channels);

// The cell's bin sum over the block's magnitude sum, all in float as 2.4 did.
inline float featureValue(const float* windowOrigin, const FeatureCorners& corners)
{
    constexpr float kNormEpsilon = 0.001f;
    const auto sum = [windowOrigin](const std::array<std::ptrdiff_t, 4>& c) {
        return ((windowOrigin[c[0]] - windowOrigin[c[1]]) - windowOrigin[c[2]]) + windowOrigin[c[3]];
    };
    const float cellSum = sum(corners.cell);
    if (!(cellSum > kNormEpsilon))
        return 0.f;
    return cellSum / (sum(corners.block) + kNormEpsilon);
}

}  // namespace hogcascade::detail
