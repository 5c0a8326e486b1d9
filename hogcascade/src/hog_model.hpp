#pragma once

#include <opencv2/core.hpp>

#include <optional>
#include <vector>

namespace hogcascade::detail {

constexpr int kBins = 9;
constexpr int kCellsPerBlock = 4;
constexpr int kBlockComponents = kBins * kCellsPerBlock;

// One component of a 2 x 2-cell block: the share of the block's gradient
// magnitude that falls into one bin of one cell. Rects are window-relative.
struct HogFeature {
    cv::Rect cell;
    cv::Rect block;
    int bin;
};

// Child references > 0 name a node of the same tree, <= 0 the leaf -child.
struct TreeNode {
    int left;
    int right;
    int feature;
    float threshold;
};

struct WeakTree {
    int firstNode;
    int firstLeaf;
};

struct Stage {
    float threshold;
    int firstTree;
    int treeCount;
};

struct HogModel {
    cv::Size window;
    std::vector<Stage> stages;
    std::vector<WeakTree> trees;
    std::vector<TreeNode> nodes;
    std::vector<float> leaves;
    std::vector<HogFeature> features;
};

// True for the new cascade layout with stageType BOOST and featureType HOG.
bool isHogCascade(const cv::FileNode& root);

// Reads a HOG cascade. Returns nothing where OpenCV 2.4 returned false (a
// missing part, no stages, no features, no window size); throws
// CascadeFormatError for content that 2.4 would have misread.
std::optional<HogModel> readHogModel(const cv::FileNode& root);

}  // namespace hogcascade::detail
