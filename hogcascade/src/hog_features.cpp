#include "hog_features.hpp"

#include "hog_model.hpp"

#include <opencv2/core/hal/intrin.hpp>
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

// Columns per strip of the integral pass: a strip's rows stay in L1 while it
// walks down the image, and there are enough strips for every thread.
constexpr int kStripWidth = 64;

// The ten running row sums in three vectors; lanes 10 and 11 stay 0.
// Adding +0 to the channels a pixel does not feed leaves them bit for bit as
// the scalar sums, so this is 2.4's float arithmetic, only wider.
struct RowSums {
    cv::v_float32x4 part[3];

    static RowSums zero() { return {{cv::v_setzero_f32(), cv::v_setzero_f32(), cv::v_setzero_f32()}}; }
    static RowSums load(const float* from)
    {
        return {{cv::v_load(from), cv::v_load(from + 4), cv::v_load_low(from + 8)}};
    }
    void store(float* to) const
    {
        cv::v_store(to, part[0]);
        cv::v_store(to + 4, part[1]);
        cv::v_store_low(to + 8, part[2]);
    }
    void storeAll(float (&to)[12]) const
    {
        for (int i = 0; i < 3; ++i)
            cv::v_store(to + 4 * i, part[i]);
    }
    void add(const GradientCode& code, const RowSums& channelMask)
    {
        const cv::v_float32x4 magnitude = cv::v_setall_f32(code.magnitude);
        for (int i = 0; i < 3; ++i)
            part[i] = part[i] + (magnitude & channelMask.part[i]);
    }
};

// Per bin, all-ones in the magnitude lane and the bin's lane.
class ChannelMasks {
public:
    ChannelMasks()
    {
        for (int bin = 0; bin < kBins; ++bin) {
            unsigned bits[12] = {};
            bits[kMagnitudeChannel] = bits[kMagnitudeChannel + 1 + bin] = ~0u;
            for (int i = 0; i < 3; ++i)
                masks_[bin].part[i] = cv::v_reinterpret_as_f32(cv::v_load(bits + 4 * i));
        }
    }
    const RowSums& operator[](int bin) const { return masks_[bin]; }

private:
    RowSums masks_[kBins];
};

const ChannelMasks& channelMasks()
{
    static const ChannelMasks masks;
    return masks;
}

// The gradient of one grey row, with the rows around it clamped to the image.
class GradientRow {
public:
    GradientRow(const cv::Mat& grey, int y)
        : up_(grey.ptr<uchar>(std::max(y - 1, 0))),
          row_(grey.ptr<uchar>(y)),
          down_(grey.ptr<uchar>(std::min(y + 1, grey.rows - 1))),
          last_(grey.cols - 1)
    {
    }
    const GradientCode& operator()(const GradientTable& table, int x) const
    {
        return table(row_[std::min(x + 1, last_)] - row_[std::max(x - 1, 0)], down_[x] - up_[x]);
    }

private:
    const uchar* up_;
    const uchar* row_;
    const uchar* down_;
    int last_;
};

void growTo(std::vector<float>& buffer, size_t size)
{
    if (buffer.size() < size)
        buffer.resize(size);
}

}  // namespace

const cv::Mat& toGrey24(const cv::Mat& image, cv::Mat& buffer)
{
    CV_Assert(image.depth() == CV_8U);
    if (image.channels() == 1)
        return image;
    CV_Assert(image.channels() == 3 || image.channels() == 4);
    buffer.create(image.size(), CV_8UC1);
    cv::parallel_for_(cv::Range(0, image.rows),
                      [&](const cv::Range& rows) { greyRows(image, buffer, rows); });
    return buffer;
}

GradientCode gradientCode(int dx, int dy)
{
    return gradientTable()(dx, dy);
}

FeatureCorners placeFeature(const HogFeature& feature, const IntegralChannels& channels)
{
    const auto corners = [&channels](const cv::Rect& rect, int channel) {
        const std::ptrdiff_t topLeft = channels.offset(rect.y, rect.x, channel);
        const std::ptrdiff_t right = channels.offset(0, rect.width, 0);
        const std::ptrdiff_t down = channels.offset(rect.height, 0, 0);
        return std::array<std::ptrdiff_t, 4>{topLeft, topLeft + right, topLeft + down, topLeft + down + right};
    };
    return {corners(feature.cell, kMagnitudeChannel + 1 + feature.bin), corners(feature.block, kMagnitudeChannel)};
}

void IntegralChannels::prepare(const cv::Mat& grey)
{
    CV_Assert(grey.type() == CV_8UC1);
    cols_ = grey.cols + 1;
    rows_ = grey.rows + 1;
    strips_ = (grey.cols + kStripWidth - 1) / kStripWidth;
    // Grown, never shrunk: growing a vector zero-fills it.
    growTo(data_, static_cast<size_t>(planeSize()) * kChannels);
    growTo(seeds_, static_cast<size_t>(grey.rows) * strips_ * kChannels);
    for (int channel = 0; channel < kChannels; ++channel)
        std::fill_n(data_.begin() + offset(0, 0, channel), cols_, 0.f);
    gradientTable();  // built before the threads need them
    channelMasks();
}

// The row sums are sequential along a row and the vertical sums down a
// column. So: first the row sums at each strip's left edge (rows in
// parallel), then each strip from its seeds down the image (strips in
// parallel). The additions are exactly those of one sequential pass.
void IntegralChannels::compute(const cv::Mat& grey)
{
    prepare(grey);
    cv::parallel_for_(cv::Range(0, grey.rows), [&](const cv::Range& r) { seedRows(grey, r.start, r.end); });
    cv::parallel_for_(cv::Range(0, strips_), [&](const cv::Range& r) {
        for (int strip = r.start; strip < r.end; ++strip)
            fillStrip(grey, strip);
    });
}

void IntegralChannels::seedRows(const cv::Mat& grey, int firstRow, int endRow)
{
    const GradientTable& table = gradientTable();
    const ChannelMasks& masks = channelMasks();
    for (int y = firstRow; y < endRow; ++y) {
        const GradientRow gradient(grey, y);
        RowSums sums = RowSums::zero();
        for (int strip = 0; strip < strips_; ++strip) {
            sums.store(seed(y, strip));
            const int end = std::min(grey.cols, (strip + 1) * kStripWidth);
            for (int x = strip * kStripWidth; x < end; ++x) {
                const GradientCode& code = gradient(table, x);
                sums.add(code, masks[code.bin]);
            }
        }
    }
}

// Four pixels at a time: their sums are transposed into four-pixel runs of
// each channel, which is how the planes store them.
void IntegralChannels::fillStrip(const cv::Mat& grey, int strip)
{
    const GradientTable& table = gradientTable();
    const ChannelMasks& masks = channelMasks();
    const std::ptrdiff_t plane = planeSize();
    const int first = strip * kStripWidth;
    const int end = std::min(grey.cols, first + kStripWidth);
    for (int y = 0; y < grey.rows; ++y) {
        const GradientRow gradient(grey, y);
        const float* above = data_.data() + offset(y, 1, 0);  // column x + 1 is pixel x
        float* out = data_.data() + offset(y + 1, 1, 0);
        if (first == 0)
            for (int channel = 0; channel < kChannels; ++channel)
                out[channel * plane - 1] = 0.f;
        RowSums sums = RowSums::load(seed(y, strip));
        int x = first;
        for (; x + 4 <= end; x += 4) {
            RowSums pixel[4];
            for (int k = 0; k < 4; ++k) {
                const GradientCode& code = gradient(table, x + k);
                sums.add(code, masks[code.bin]);
                pixel[k] = sums;
            }
            for (int group = 0; group < 3; ++group) {
                cv::v_float32x4 run[4];
                cv::v_transpose4x4(pixel[0].part[group], pixel[1].part[group], pixel[2].part[group],
                                   pixel[3].part[group], run[0], run[1], run[2], run[3]);
                for (int k = 0; k < 4 && group * 4 + k < kChannels; ++k) {
                    const std::ptrdiff_t at = (group * 4 + k) * plane + x;
                    cv::v_store(out + at, cv::v_load(above + at) + run[k]);
                }
            }
        }
        for (; x < end; ++x) {
            const GradientCode& code = gradient(table, x);
            sums.add(code, masks[code.bin]);
            float lanes[12];
            sums.storeAll(lanes);
            for (int channel = 0; channel < kChannels; ++channel)
                out[channel * plane + x] = above[channel * plane + x] + lanes[channel];
        }
    }
}

}  // namespace hogcascade::detail
