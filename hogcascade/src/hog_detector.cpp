#include "hog_detector.hpp"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <utility>

namespace hogcascade::detail {
namespace {

// HOG cascades always stepped by 4 pixels in both directions.
constexpr int kStep = 4;
// 2.4 refused the last two positions that would still fit in each direction.
constexpr int kMargin = 2;

// Window result codes as 2.4 used them for the skip rule.
constexpr int kAccepted = 1;
constexpr int kRejectedAtFirstStage = 0;

}  // namespace

HogDetector::HogDetector(HogModel model) : model_(std::move(model)), corners_(model_.features.size()) {}

void HogDetector::findCandidates(const cv::Mat& image, std::vector<cv::Rect>& candidates, double scaleFactor,
                                 cv::Size minSize, cv::Size maxSize)
{
    candidates.clear();
    const cv::Mat& grey = toGrey24(image, greyBuffer_);
    for (const ScaleStep& step : planScales(grey.size(), model_.window, scaleFactor, minSize, maxSize))
        searchScale(grey, step, candidates);
}

void HogDetector::searchScale(const cv::Mat& grey, const ScaleStep& step, std::vector<cv::Rect>& candidates)
{
    const int lastX = step.scaled.width - model_.window.width - kMargin;
    const int lastY = step.scaled.height - model_.window.height - kMargin;
    if (lastX < 0 || lastY < 0)
        return;
    if (step.scaled == grey.size()) {
        channels_.compute(grey);
    } else {
        // A view into a buffer of the full size, so resize writes in place.
        if (scaledBuffer_.rows < grey.rows || scaledBuffer_.cols < grey.cols)
            scaledBuffer_.create(std::max(scaledBuffer_.rows, grey.rows), std::max(scaledBuffer_.cols, grey.cols),
                                 CV_8UC1);
        cv::Mat scaled = scaledBuffer_(cv::Rect(cv::Point(), step.scaled));
        cv::resize(grey, scaled, step.scaled, 0, 0, cv::INTER_LINEAR);
        channels_.compute(scaled);
    }
    placeFeatures();

    const int rows = lastY / kStep + 1;
    if (rowHits_.size() < static_cast<size_t>(rows))
        rowHits_.resize(rows);
    cv::parallel_for_(cv::Range(0, rows), [&](const cv::Range& range) {
        for (int r = range.start; r < range.end; ++r)
            searchRow(r * kStep, lastX, step, rowHits_[r]);
    });
    for (int r = 0; r < rows; ++r)
        candidates.insert(candidates.end(), rowHits_[r].begin(), rowHits_[r].end());
}

void HogDetector::placeFeatures()
{
    for (size_t i = 0; i < model_.features.size(); ++i)
        corners_[i] = placeFeature(model_.features[i], channels_);
}

// Positions up to lastX are evaluated; after a window fails the first stage
// the next position is skipped, as 2.4 did.
void HogDetector::searchRow(int py, int lastX, const ScaleStep& step, std::vector<cv::Rect>& hits) const
{
    hits.clear();
    for (int px = 0; px <= lastX; px += kStep) {
        const int result = evaluateWindow(channels_.at(py, px));
        if (result == kAccepted)
            hits.emplace_back(cvRound(px * step.factor), cvRound(py * step.factor), step.window.width,
                              step.window.height);
        else if (result == kRejectedAtFirstStage)
            px += kStep;
    }
}

// kAccepted, or -s for a rejection at stage s.
int HogDetector::evaluateWindow(const float* origin) const
{
    for (size_t s = 0; s < model_.stages.size(); ++s) {
        const Stage& stage = model_.stages[s];
        double sum = 0;
        for (int t = stage.firstTree; t < stage.firstTree + stage.treeCount; ++t) {
            const WeakTree& tree = model_.trees[t];
            int next = 0;
            do {
                const TreeNode& node = model_.nodes[tree.firstNode + next];
                next = featureValue(origin, corners_[node.feature]) < node.threshold ? node.left : node.right;
            } while (next > 0);
            sum += model_.leaves[tree.firstLeaf - next];
        }
        if (sum < stage.threshold)
            return -static_cast<int>(s);
    }
    return kAccepted;
}

}  // namespace hogcascade::detail
