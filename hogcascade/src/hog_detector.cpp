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

// Rows of the grey image are seeded in blocks, to keep tasks from being tiny.
constexpr int kSeedBlock = 16;

int seedBlocks(int rows)
{
    return (rows + kSeedBlock - 1) / kSeedBlock;
}

}  // namespace

HogDetector::HogDetector(HogModel model) : model_(std::move(model)) {}

// Each phase runs over the items of all scales at once: four waits for the
// threads per frame, not four per scale.
void HogDetector::findCandidates(const cv::Mat& image, std::vector<cv::Rect>& candidates, double scaleFactor,
                                 cv::Size minSize, cv::Size maxSize)
{
    candidates.clear();
    const cv::Mat& grey = toGrey24(image, greyBuffer_);
    planFrame(grey.size(), scaleFactor, minSize, maxSize);
    cv::parallel_for_(cv::Range(0, activeScales_), [&](const cv::Range& range) {
        for (int k = range.start; k < range.end; ++k)
            prepareScale(scales_[k], grey);
    });
    runTasks([](const Scale& s) { return seedBlocks(s.grey.rows); }, [](Scale& s, int block) {
        s.channels.seedRows(s.grey, block * kSeedBlock, std::min(s.grey.rows, (block + 1) * kSeedBlock));
    });
    runTasks([](const Scale& s) { return s.channels.strips(); },
             [](Scale& s, int strip) { s.channels.fillStrip(s.grey, strip); });
    runTasks([](const Scale& s) { return s.lastY / kStep + 1; },
             [this](Scale& s, int row) { searchRow(s, row, s.rowHits[row]); });
    for (int k = 0; k < activeScales_; ++k) {
        Scale& scale = scales_[k];
        for (int row = 0; row <= scale.lastY / kStep; ++row)
            candidates.insert(candidates.end(), scale.rowHits[row].begin(), scale.rowHits[row].end());
        scale.grey.release();  // may be the caller's image
    }
}

// Scales where not one window position is left are dropped here.
void HogDetector::planFrame(const cv::Size& image, double scaleFactor, cv::Size minSize, cv::Size maxSize)
{
    activeScales_ = 0;
    for (const ScaleStep& step : planScales(image, model_.window, scaleFactor, minSize, maxSize)) {
        const int lastX = step.scaled.width - model_.window.width - kMargin;
        const int lastY = step.scaled.height - model_.window.height - kMargin;
        if (lastX < 0 || lastY < 0)
            continue;
        if (scales_.size() <= static_cast<size_t>(activeScales_))
            scales_.emplace_back();
        Scale& scale = scales_[activeScales_++];
        scale.step = step;
        scale.lastX = lastX;
        scale.lastY = lastY;
    }
}

void HogDetector::prepareScale(Scale& scale, const cv::Mat& grey)
{
    if (scale.step.scaled == grey.size()) {
        scale.grey = grey;
    } else {
        scale.resized.create(scale.step.scaled, CV_8UC1);
        cv::resize(grey, scale.resized, scale.step.scaled, 0, 0, cv::INTER_LINEAR);
        scale.grey = scale.resized;
    }
    scale.channels.prepare(scale.grey);
    scale.corners.resize(model_.features.size());
    for (size_t i = 0; i < model_.features.size(); ++i)
        scale.corners[i] = placeFeature(model_.features[i], scale.channels);
    const size_t windowRows = static_cast<size_t>(scale.lastY / kStep + 1);
    if (scale.rowHits.size() < windowRows)
        scale.rowHits.resize(windowRows);
}

template <typename Work>
void HogDetector::runTasks(int (*itemsOf)(const Scale&), const Work& work)
{
    tasks_.clear();
    for (int k = 0; k < activeScales_; ++k)
        for (int item = 0, items = itemsOf(scales_[k]); item < items; ++item)
            tasks_.push_back({k, item});
    cv::parallel_for_(cv::Range(0, static_cast<int>(tasks_.size())), [&](const cv::Range& range) {
        for (int t = range.start; t < range.end; ++t)
            work(scales_[tasks_[t].scale], tasks_[t].item);
    });
}

// Positions up to lastX are evaluated; after a window fails the first stage
// the next position is skipped, as 2.4 did.
void HogDetector::searchRow(const Scale& scale, int windowRow, std::vector<cv::Rect>& hits) const
{
    hits.clear();
    const int py = windowRow * kStep;
    for (int px = 0; px <= scale.lastX; px += kStep) {
        const int result = evaluateWindow(scale.channels.at(py, px), scale.corners);
        if (result == kAccepted)
            hits.emplace_back(cvRound(px * scale.step.factor), cvRound(py * scale.step.factor),
                              scale.step.window.width, scale.step.window.height);
        else if (result == kRejectedAtFirstStage)
            px += kStep;
    }
}

// kAccepted, or -s for a rejection at stage s.
int HogDetector::evaluateWindow(const float* origin, const std::vector<FeatureCorners>& corners) const
{
    for (size_t s = 0; s < model_.stages.size(); ++s) {
        const Stage& stage = model_.stages[s];
        double sum = 0;
        for (int t = stage.firstTree; t < stage.firstTree + stage.treeCount; ++t) {
            const WeakTree& tree = model_.trees[t];
            int next = 0;
            do {
                const TreeNode& node = model_.nodes[tree.firstNode + next];
                next = featureValue(origin, corners[node.feature]) < node.threshold ? node.left : node.right;
            } while (next > 0);
            sum += model_.leaves[tree.firstLeaf - next];
        }
        if (sum < stage.threshold)
            return -static_cast<int>(s);
    }
    return kAccepted;
}

}  // namespace hogcascade::detail
