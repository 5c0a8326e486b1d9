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
    // Everything one scale needs, kept from call to call.
    struct Scale {
        ScaleStep step;
        int lastX = 0;  // last window position evaluated
        int lastY = 0;
        cv::Mat resized;  // buffer
        cv::Mat grey;     // the scaled image: `resized`, or the input at factor 1
        IntegralChannels channels;
        std::vector<FeatureCorners> corners;
        std::vector<std::vector<cv::Rect>> rowHits;  // per window row
    };
    // One unit of parallel work: an item (row, strip, window row) of a scale.
    struct Task {
        int scale;
        int item;
    };

    void planFrame(const cv::Size& image, double scaleFactor, cv::Size minSize, cv::Size maxSize);
    void prepareScale(Scale& scale, const cv::Mat& grey);
    template <typename Work>
    void runTasks(int (*itemsOf)(const Scale&), const Work& work);
    void searchRow(const Scale& scale, int windowRow, std::vector<cv::Rect>& hits) const;
    int evaluateWindow(const float* origin, const std::vector<FeatureCorners>& corners) const;

    HogModel model_;
    cv::Mat greyBuffer_;
    std::vector<Scale> scales_;
    int activeScales_ = 0;
    std::vector<Task> tasks_;
};

}  // namespace hogcascade::detail
