#pragma once

#include "hog_features.hpp"
#include "hog_model.hpp"
#include "scale_plan.hpp"

#include <opencv2/core.hpp>

#include <cstddef>
#include <vector>

namespace hogcascade::detail {

// Runs a HOG cascade over all scales and returns the raw candidates, ungrouped.
// Buffers live in the object and are reused from call to call.
class HogDetector {
public:
    explicit HogDetector(HogModel model);

    // Candidates in original-image pixels, by scale, then row, then column,
    // whatever the number of threads.
    void findCandidates(const cv::Mat& image, std::vector<cv::Rect>& candidates, double scaleFactor,
                        cv::Size minSize, cv::Size maxSize);

    const HogModel& model() const { return model_; }

private:
    void searchScale(const cv::Mat& grey, const ScaleStep& step, std::vector<cv::Rect>& candidates);
    void placeFeatures();
    void searchRow(int py, int lastX, const ScaleStep& step, std::vector<cv::Rect>& hits) const;
    int evaluateWindow(const float* origin) const;

    HogModel model_;
    cv::Mat greyBuffer_;
    cv::Mat scaledBuffer_;
    IntegralChannels channels_;
    std::vector<FeatureCorners> corners_;  // for the current scale
    std::vector<std::vector<cv::Rect>> rowHits_;
};

}  // namespace hogcascade::detail
