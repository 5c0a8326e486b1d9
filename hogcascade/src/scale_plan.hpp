#pragma once

#include <opencv2/core.hpp>

#include <vector>

namespace hogcascade::detail {

struct ScaleStep {
    double factor;       // nominal factor, also used to map positions back
    cv::Size window;     // window size in original-image pixels
    cv::Size scaled;     // size the image is resized to
};

// The scales 2.4's detectMultiScale visited, in order. A zero maxSize means
// the image size.
std::vector<ScaleStep> planScales(cv::Size image, cv::Size window, double scaleFactor,
                                  cv::Size minSize, cv::Size maxSize);

}  // namespace hogcascade::detail
