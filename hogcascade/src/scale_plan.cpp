/*
 * Lists the scales a sliding-window search visits: the factor starts at 1 and is multiplied by
 * scaleFactor each step, giving the window size in original pixels and the size the image is
 * shrunk to. Windows below minSize are skipped, and the loop ends once the shrunk image no longer
 * exceeds the window or the window exceeds maxSize.
 */
#include "scale_plan.hpp"

namespace hogcascade::detail {

std::vector<ScaleStep> planScales(cv::Size image, cv::Size window, double scaleFactor,
                                  cv::Size minSize, cv::Size maxSize)
{
    if (maxSize.width == 0 || maxSize.height == 0)
        maxSize = image;
    std::vector<ScaleStep> plan;
    // A factor of 1 or less would never grow the window, so the loop could not end.
    if (scaleFactor <= 1)
        return plan;
    for (double factor = 1;; factor *= scaleFactor) {
        const cv::Size windowSize(cvRound(window.width * factor), cvRound(window.height * factor));
        const cv::Size scaled(cvRound(image.width / factor), cvRound(image.height / factor));
        // Equal sizes already stop the loop: the shrunk image must be strictly larger in both
        // dimensions.
        if (scaled.width - window.width <= 0 || scaled.height - window.height <= 0)
            break;
        if (windowSize.width > maxSize.width || windowSize.height > maxSize.height)
            break;
        if (windowSize.width < minSize.width || windowSize.height < minSize.height)
            continue;
        plan.push_back({factor, windowSize, scaled});
    }
    return plan;
}

}  // namespace hogcascade::detail
