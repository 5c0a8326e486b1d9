#pragma once

#include "boost.hpp"
#include "cascade.hpp"
#include "feature_pool.hpp"
#include "hog_features.hpp"

#include <opencv2/core.hpp>

#include <vector>

namespace train {

// The engine's integral arrays of one grey image with every pool feature
// placed on them, so windows can be read anywhere in it.
class PooledImage {
public:
    explicit PooledImage(const std::vector<HogFeature>& pool) : pool_(pool), corners_(pool.size()) {}
    void compute(const cv::Mat& grey);
    cv::Size size() const { return {channels_.cols() - 1, channels_.rows() - 1}; }

    float value(cv::Point window, int feature) const
    {
        return hogcascade::detail::featureValue(channels_.at(window.y, window.x), corners_[feature]);
    }
    FeatureRow row(cv::Point window) const;
    // Index of the first stage that rejects the window, -1 if none does.
    int rejectingStage(const TrainedCascade& cascade, cv::Point window) const;

private:
    const std::vector<HogFeature>& pool_;
    hogcascade::detail::IntegralChannels channels_;
    std::vector<hogcascade::detail::FeatureCorners> corners_;
};

std::vector<HogFeature> enginePool(const std::vector<FeatureRect>& pool);

// A positive: the label box resampled so that it fills the window, with a
// margin so the gradient at the window's edge sees the true neighbours.
constexpr int kSampleMargin = 2;
cv::Mat windowSample(const cv::Mat& grey, const cv::Rect2d& box, bool mirror);

}  // namespace train
