#include "hog_features.hpp"

#include "hog_model.hpp"

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace hogcascade::detail {
namespace {

constexpr int kMaxGradient = 255;
constexpr int kGradientSpan = 2 * kMaxGradient + 1;

// 2.4's fixed-point CV_BGR2GRAY.
constexpr int kGreyShift = 14;
constexpr int kGreyB = 1868, kGreyG = 9617, kGreyR = 4899;

// Every (dx, dy) pair is looked up, not recomputed: the angles come from one
// cartToPolar call over all pairs, so they match OpenCV's approximation.
class GradientTable {
public:
    GradientTable() : codes_(kGradientSpan * kGradientSpan)
    {
        cv::Mat dx(1, static_cast<int>(codes_.size()), CV_32F), dy(dx.size(), CV_32F);
        for (int i = 0; i < kGradientSpan; ++i)
            for (int j = 0; j < kGradientSpan; ++j) {
                dx.at<float>(index(i, j)) = static_cast<float>(i - kMaxGradient);
                dy.at<float>(index(i, j)) = static_cast<float>(j - kMaxGradient);
            }
        cv::Mat magnitude, angle;
        cv::cartToPolar(dx, dy, magnitude, angle, false);
        const float binsPerRadian = static_cast<float>(kBins / CV_PI);
        for (size_t i = 0; i < codes_.size(); ++i) {
            const float position = angle.at<float>(static_cast<int>(i)) * binsPerRadian - 0.5f;
            int bin = cvFloor(position);
            if (bin < 0)
                bin += kBins;
            else if (bin >= kBins)
                bin -= kBins;
            codes_[i] = {magnitude.at<float>(static_cast<int>(i)), bin};
        }
    }
    const GradientCode& operator()(int dx, int dy) const
    {
        return codes_[index(dx + kMaxGradient, dy + kMaxGradient)];
    }

private:
    static int index(int i, int j) { return i * kGradientSpan + j; }
    std::vector<GradientCode> codes_;
};

const GradientTable& gradientTable()
{
    static const GradientTable table;
    return table;
}

void greyRows(const cv::Mat& image, cv::Mat& grey, const cv::Range& rows)
{
    const int channels = image.channels();
    for (int y = rows.start; y < rows.end; ++y) {
        const uchar* in = image.ptr<uchar>(y);
        uchar* out = grey.ptr<uchar>(y);
        for (int x = 0; x < image.cols; ++x, in += channels)
            out[x] = static_cast<uchar>(
                (kGreyB * in[0] + kGreyG * in[1] + kGreyR * in[2] + (1 << (kGreyShift - 1))) >> kGreyShift);
    }
}

// Column blocks small enough to spread over the threads, large enough to
// keep each row's part contiguous.
constexpr std::ptrdiff_t kColumnBlock = 64 * kChannels;

}  // namespace

void toGrey24(const cv::Mat& image, cv::Mat& grey)
{
    CV_Assert(image.depth() == CV_8U);
    if (image.channels() == 1) {
        grey = image;
        return;
    }
    CV_Assert(image.channels() == 3 || image.channels() == 4);
    grey.create(image.size(), CV_8UC1);
    cv::parallel_for_(cv::Range(0, image.rows),
                      [&](const cv::Range& rows) { greyRows(image, grey, rows); });
}

GradientCode gradientCode(int dx, int dy)
{
    return gradientTable()(dx, dy);
}

void IntegralChannels::compute(const cv::Mat& grey)
{
    CV_Assert(grey.type() == CV_8UC1);
    cols_ = grey.cols + 1;
    rows_ = grey.rows + 1;
    data_.resize(static_cast<size_t>(rows_) * cols_ * kChannels);
    std::fill_n(data_.begin(), static_cast<size_t>(cols_) * kChannels, 0.f);
    if (grey.empty())
        return;
    gradientTable();  // built before the threads need it

    // Row prefix sums first (rows independent), then the vertical sums
    // (columns independent): the same float additions as one sequential pass.
    cv::parallel_for_(cv::Range(0, grey.rows),
                      [&](const cv::Range& r) { accumulateRows(grey, r.start, r.end); });
    const std::ptrdiff_t rowLength = static_cast<std::ptrdiff_t>(cols_) * kChannels;
    const int blocks = static_cast<int>((rowLength + kColumnBlock - 1) / kColumnBlock);
    cv::parallel_for_(cv::Range(0, blocks), [&](const cv::Range& r) {
        accumulateColumns(r.start * kColumnBlock, std::min(rowLength, r.end * kColumnBlock));
    });
}

void IntegralChannels::accumulateRows(const cv::Mat& grey, int firstRow, int endRow)
{
    const GradientTable& table = gradientTable();
    const int last = grey.cols - 1;
    for (int y = firstRow; y < endRow; ++y) {
        const uchar* up = grey.ptr<uchar>(std::max(y - 1, 0));
        const uchar* row = grey.ptr<uchar>(y);
        const uchar* down = grey.ptr<uchar>(std::min(y + 1, grey.rows - 1));
        float* out = data_.data() + offset(y + 1, 0);
        float sums[kChannels] = {};
        std::memcpy(out, sums, sizeof sums);
        for (int x = 0; x < grey.cols; ++x) {
            const int dx = row[std::min(x + 1, last)] - row[std::max(x - 1, 0)];
            const int dy = down[x] - up[x];
            const GradientCode& code = table(dx, dy);
            sums[kMagnitudeChannel] += code.magnitude;
            sums[kMagnitudeChannel + 1 + code.bin] += code.magnitude;
            std::memcpy(out + (x + 1) * kChannels, sums, sizeof sums);
        }
    }
}

void IntegralChannels::accumulateColumns(std::ptrdiff_t first, std::ptrdiff_t end)
{
    for (int y = 2; y < rows_; ++y) {
        const float* above = data_.data() + offset(y - 1, 0);
        float* row = data_.data() + offset(y, 0);
        for (std::ptrdiff_t i = first; i < end; ++i)
            row[i] += above[i];
    }
}

}  // namespace hogcascade::detail
