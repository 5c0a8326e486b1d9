/*
 * Reads HOG features through the engine's own integral arrays, so training sees the same values
 * the engine computes. PooledImage::compute builds the channels of one grey image and places every
 * pool feature on them. After that, row and rejectingStage can read any window of that image.
 * windowSample cuts a label box out of a frame and resamples it into a window with a margin.
 */
#include "windows.hpp"

#include <opencv2/imgproc.hpp>

namespace train {

std::vector<HogFeature> enginePool(const std::vector<FeatureRect>& pool)
{
    std::vector<HogFeature> features;
    features.reserve(pool.size());
    for (const FeatureRect& r : pool)
        features.push_back(toHogFeature(r));
    return features;
}

void PooledImage::compute(const cv::Mat& grey)
{
    channels_.compute(grey);
    for (size_t i = 0; i < pool_.size(); ++i)
        corners_[i] = hogcascade::detail::placeFeature(pool_[i], channels_);
}

FeatureRow PooledImage::row(cv::Point window) const
{
    FeatureRow values(pool_.size());
    for (size_t f = 0; f < pool_.size(); ++f)
        values[f] = value(window, static_cast<int>(f));
    return values;
}

int PooledImage::rejectingStage(const TrainedCascade& cascade, cv::Point window) const
{
    return firstRejectingStage(cascade, [&](int f) { return value(window, f); });
}

cv::Mat windowSample(const cv::Mat& grey, const cv::Rect2d& box, bool mirror)
{
    // The scale comes from the height alone, so the box's width does not stretch the sample; a box
    // twice the window's height gives scale 2.
    const double scale = box.height / kWindow.height;
    // Inverse map: sample pixel (u, v) reads the frame at box origin + (u - margin) * scale.
    const cv::Matx23d toFrame(scale, 0, box.x - kSampleMargin * scale, 0, scale, box.y - kSampleMargin * scale);
    const cv::Size size(kWindow.width + 2 * kSampleMargin, kWindow.height + 2 * kSampleMargin);
    cv::Mat sample;
    // BORDER_REPLICATE fills the margin of a box at the frame's edge with copies of edge pixels
    // instead of a constant.
    cv::warpAffine(grey, sample, toFrame, size, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
    if (mirror)
        cv::flip(sample, sample, 1);
    return sample;
}

}  // namespace train
