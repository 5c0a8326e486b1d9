/*
 * Parses a boosted HOG cascade from an OpenCV FileNode tree into one flat HogModel: each stage
 * names a run of trees, each tree offsets into the shared node and leaf arrays, and each node
 * names a feature by index. readHogModel checks the type tags, window size and featureParams, then
 * reads all stages with their trees, and only then the features. Node feature indices are checked
 * last, because nodes are read before the features they point at exist. A missing part gives an
 * empty optional, while content that is present but malformed throws CascadeFormatError through
 * fail().
 */
#include "hog_model.hpp"

#include "hogcascade/cascade_classifier.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace hogcascade::detail {
namespace {

// internalNodes is one flat list: node i takes numbers i*4 to i*4+3, so three nodes need exactly
// 12 numbers.
constexpr int kNodeFields = 4;  // left, right, featureIndex, threshold
// The component, 0..35, picks both the cell of the 2 x 2 block and the orientation bin.
constexpr int kRectFields = 5;  // x, y, cell width, cell height, component

// Every format error passes through here, so each message carries the same prefix; being noreturn,
// callers need no return after it.
[[noreturn]] void fail(const std::string& what)
{
    throw CascadeFormatError("HOG cascade: " + what);
}

// Gives the " 3" in location strings such as "stage 2, tree 0, node 1".
std::string at(int index)
{
    return " " + std::to_string(index);
}

// FileNode::operator[] asserts on anything but a map; a malformed file must
// not get that far.
cv::FileNode child(const cv::FileNode& node, const char* name)
{
    return node.isMap() ? node[name] : cv::FileNode();
}

// An absent node or an empty string counts as an empty list, so entriesOf and numbersOf give no
// entries instead of failing.
bool isBlank(const cv::FileNode& node)
{
    return node.isNone() || (node.isString() && node.string().empty());
}

// The entries of a list of maps (stages, trees, features).
std::vector<cv::FileNode> entriesOf(const cv::FileNode& node, const std::string& what)
{
    std::vector<cv::FileNode> entries;
    if (isBlank(node))
        return entries;
    if (!node.isSeq())
        fail(what + " is not a list");
    for (cv::FileNodeIterator it = node.begin(); it != node.end(); ++it)
        entries.push_back(*it);
    return entries;
}

// The numbers of a list; a single number is written without a list around it.
std::vector<cv::FileNode> numbersOf(const cv::FileNode& node)
{
    std::vector<cv::FileNode> numbers;
    if (isBlank(node))
        return numbers;
    // Any scalar becomes a one-element list here; its type is checked later by readInt or
    // readFloat.
    if (!node.isSeq()) {
        numbers.push_back(node);
        return numbers;
    }
    for (cv::FileNodeIterator it = node.begin(); it != node.end(); ++it)
        numbers.push_back(*it);
    return numbers;
}

// Accepts integers, also when written as whole reals ("48.0").
bool toInt(const cv::FileNode& node, int& value)
{
    if (node.isInt()) {
        value = static_cast<int>(node);
        return true;
    }
    if (!node.isReal())
        return false;
    // 48.5 is rejected, and so is a whole real outside int range, before the cast.
    const double real = node.real();
    if (real != std::floor(real) || real < std::numeric_limits<int>::min() ||
        real > std::numeric_limits<int>::max())
        return false;
    value = static_cast<int>(real);
    return true;
}

int readInt(const cv::FileNode& node, const std::string& what)
{
    int value = 0;
    if (!toInt(node, value))
        fail(what + " is not an integer");
    return value;
}

// Parsed as double, then narrowed, as OpenCV's FileNode reading did.
float readFloat(const cv::FileNode& node, const std::string& what)
{
    if (!node.isInt() && !node.isReal())
        fail(what + " is not a number");
    // NaN, infinities and magnitudes above float's maximum are refused, so narrowing never yields
    // an infinity; 1e39, for example, fails.
    const double value = static_cast<double>(node);
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max())
        fail(what + " is out of range");
    return static_cast<float>(value);
}

bool selectsStumps(const cv::FileNode& root)
{
    // Stump checks apply only when maxDepth reads as the integer 1 (1.0 included); an absent or
    // other value leaves trees unconstrained.
    const cv::FileNode maxDepth = child(child(root, "stageParams"), "maxDepth");
    int depth = 0;
    return toInt(maxDepth, depth) && depth == 1;
}

void checkChild(int child, int node, int nodeCount, const std::string& where)
{
    // A positive child must lie strictly after its node and inside the tree, which rules out
    // cycles. A non-positive child names leaf -child, and a tree with nodeCount nodes has
    // nodeCount + 1 leaves, so with 2 nodes the children 0, -1 and -2 pass and -3 fails. The
    // 64-bit negation keeps INT_MIN from overflowing.
    if (child > 0 && (child <= node || child >= nodeCount))
        fail(where + ": child node " + std::to_string(child) + " does not point forward within the tree");
    if (child <= 0 && -static_cast<std::int64_t>(child) > nodeCount)
        fail(where + ": leaf " + std::to_string(-static_cast<std::int64_t>(child)) + " does not exist");
}

// False where 2.4 gave up on the file; throws where it would have misread it.
bool readTree(const cv::FileNode& treeNode, bool stumps, const std::string& where, HogModel& model)
{
    const cv::FileNode internalNodes = child(treeNode, "internalNodes");
    const cv::FileNode leafValues = child(treeNode, "leafValues");
    // Absence is a soft failure that makes the whole load return nothing; malformed content below
    // throws instead.
    if (internalNodes.empty() || leafValues.empty())
        return false;

    const std::vector<cv::FileNode> numbers = numbersOf(internalNodes);
    if (numbers.empty() || numbers.size() % kNodeFields != 0)
        fail(where + ": internalNodes holds " + std::to_string(numbers.size()) +
             " numbers, not a positive multiple of 4");
    const int nodeCount = static_cast<int>(numbers.size() / kNodeFields);
    if (stumps && nodeCount != 1)
        fail(where + ": maxDepth is 1 but the tree has " + std::to_string(nodeCount) + " nodes");

    const std::vector<cv::FileNode> leaves = numbersOf(leafValues);
    // n internal nodes need n + 1 leaves: 3 nodes, 4 leaf values.
    if (leaves.size() != static_cast<size_t>(nodeCount) + 1)
        fail(where + ": " + std::to_string(leaves.size()) + " leaf values for " +
             std::to_string(nodeCount) + " nodes");

    // The tree records the node and leaf counts before its own are appended, so child and leaf
    // numbers in the file stay relative to the tree's first node and first leaf.
    model.trees.push_back({static_cast<int>(model.nodes.size()), static_cast<int>(model.leaves.size())});
    for (int i = 0; i < nodeCount; ++i) {
        const std::string nodeWhere = where + ", node" + at(i);
        TreeNode node{};
        node.left = readInt(numbers[i * kNodeFields], nodeWhere + " left child");
        node.right = readInt(numbers[i * kNodeFields + 1], nodeWhere + " right child");
        node.feature = readInt(numbers[i * kNodeFields + 2], nodeWhere + " feature index");
        node.threshold = readFloat(numbers[i * kNodeFields + 3], nodeWhere + " threshold");
        checkChild(node.left, i, nodeCount, nodeWhere);
        checkChild(node.right, i, nodeCount, nodeWhere);
        // The 2.4 stump evaluator ignores the child fields; only this shape means what it did.
        if (stumps && (node.left != 0 || node.right != -1))
            fail(nodeWhere + ": a stump must have the children 0 -1");
        model.nodes.push_back(node);
    }
    for (size_t i = 0; i < leaves.size(); ++i)
        model.leaves.push_back(readFloat(leaves[i], where + ", leaf" + at(static_cast<int>(i))));
    return true;
}

bool readStages(const cv::FileNode& stagesNode, bool stumps, HogModel& model)
{
    // With no stages this yields an empty list, and readHogModel then returns nothing because
    // model.stages is empty.
    const std::vector<cv::FileNode> stages = entriesOf(stagesNode, "stages");
    for (size_t s = 0; s < stages.size(); ++s) {
        const std::string where = "stage" + at(static_cast<int>(s));
        const cv::FileNode weak = child(stages[s], "weakClassifiers");
        // A missing weakClassifiers entry is a soft failure, while an empty list is an error.
        if (weak.empty())
            return false;
        const std::vector<cv::FileNode> trees = entriesOf(weak, where + " weakClassifiers");
        if (trees.empty())
            fail(where + " has no weak classifiers");
        const cv::FileNode thresholdNode = child(stages[s], "stageThreshold");
        if (thresholdNode.empty())
            fail(where + " has no stageThreshold");
        // The stored threshold is lowered by a float epsilon, as 2.4 did.
        const float threshold = readFloat(thresholdNode, where + " threshold") - 1e-5f;
        // firstTree is the tree count before this stage's trees are appended, so the stage covers
        // trees firstTree to firstTree + treeCount - 1.
        model.stages.push_back({threshold, static_cast<int>(model.trees.size()), static_cast<int>(trees.size())});
        for (size_t t = 0; t < trees.size(); ++t)
            if (!readTree(trees[t], stumps, where + ", tree" + at(static_cast<int>(t)), model))
                return false;
    }
    return true;
}

HogFeature readFeature(const cv::FileNode& featureNode, cv::Size window, const std::string& where)
{
    const std::vector<cv::FileNode> numbers = numbersOf(child(featureNode, "rect"));
    if (numbers.size() != kRectFields)
        fail(where + ": rect holds " + std::to_string(numbers.size()) + " numbers, not 5");
    int v[kRectFields];
    for (int i = 0; i < kRectFields; ++i)
        v[i] = readInt(numbers[i], where + " rect");
    const int x = v[0], y = v[1], w = v[2], h = v[3], component = v[4];
    if (component < 0 || component >= kBlockComponents)
        fail(where + ": component " + std::to_string(component) + " outside 0..35");
    if (w <= 0 || h <= 0)
        fail(where + ": cell size is not positive");
    // The block is 2w by 2h and must fit in the window; 64-bit sums keep huge widths from wrapping
    // round into a pass.
    if (x < 0 || y < 0 || x + 2 * static_cast<std::int64_t>(w) > window.width ||
        y + 2 * static_cast<std::int64_t>(h) > window.height)
        fail(where + ": block lies outside the window");

    // Cells 0..3 are top-left, top-right, bottom-left, bottom-right.
    const int cell = component / kBins;
    HogFeature feature;
    // With component 22, cell is 2 (bottom-left) and bin is 4; for x 8, y 16, w 4, h 6 the cell is
    // (8, 22, 4, 6) and the block (8, 16, 8, 12).
    feature.cell = cv::Rect(x + (cell % 2) * w, y + (cell / 2) * h, w, h);
    feature.block = cv::Rect(x, y, 2 * w, 2 * h);
    feature.bin = component % kBins;
    return feature;
}

bool readFeatures(const cv::FileNode& featuresNode, HogModel& model)
{
    // Features keep file order, since node feature fields index into this list.
    const std::vector<cv::FileNode> features = entriesOf(featuresNode, "features");
    for (size_t i = 0; i < features.size(); ++i)
        model.features.push_back(readFeature(features[i], model.window, "feature" + at(static_cast<int>(i))));
    return !model.features.empty();
}

void checkFeatureIndices(const HogModel& model)
{
    for (size_t i = 0; i < model.nodes.size(); ++i) {
        const int feature = model.nodes[i].feature;
        if (feature < 0 || static_cast<size_t>(feature) >= model.features.size())
            fail("feature index " + std::to_string(feature) + " outside the " +
                 std::to_string(model.features.size()) + " features");
    }
}

}  // namespace

bool isHogCascade(const cv::FileNode& root)
{
    const cv::FileNode stageType = child(root, "stageType");
    const cv::FileNode featureType = child(root, "featureType");
    return stageType.isString() && featureType.isString() && stageType.string() == "BOOST" &&
           featureType.string() == "HOG";
}

std::optional<HogModel> readHogModel(const cv::FileNode& root)
{
    if (!isHogCascade(root))
        return std::nullopt;
    HogModel model;
    int width = 0, height = 0;
    // Whole reals such as 24.0 are accepted; missing, fractional, zero or negative sizes give no
    // model.
    if (!toInt(child(root, "width"), width) || !toInt(child(root, "height"), height) || width <= 0 ||
        height <= 0)
        return std::nullopt;
    model.window = cv::Size(width, height);

    const cv::FileNode featureParams = child(root, "featureParams");
    if (featureParams.empty())
        return std::nullopt;
    const cv::FileNode maxCatCount = child(featureParams, "maxCatCount");
    // An absent maxCatCount passes; any value other than 0 throws.
    if (!maxCatCount.empty() && readInt(maxCatCount, "maxCatCount") != 0)
        fail("maxCatCount is not 0, the nodes would be read as categorical");

    const cv::FileNode stages = child(root, "stages");
    const cv::FileNode features = child(root, "features");
    if (stages.empty() || features.empty())
        return std::nullopt;
    // Stump mode is decided once from stageParams and applied to every tree.
    if (!readStages(stages, selectsStumps(root), model) || model.stages.empty())
        return std::nullopt;
    if (!readFeatures(features, model))
        return std::nullopt;
    checkFeatureIndices(model);
    return model;
}

}  // namespace hogcascade::detail
