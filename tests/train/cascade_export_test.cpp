/*
 * Checks that train::cascadeXml writes cascades that readHogModel reads back exactly. readBack
 * parses the XML through a temp file, and the test compares each stage threshold, stump threshold,
 * leaf and HOG feature with the trained values, which are built from hard-to-print floats. It also
 * checks that one cascade always gives the same text, and that featurePool yields 36 features per
 * block with every block inside the window.
 */
#include "cascade.hpp"
#include "feature_pool.hpp"
#include "hog_model.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

using hogcascade::detail::HogModel;

// Uses one fixed temp file name and deletes it after parsing. It throws when readHogModel finds
// nothing, so callers always get a model.
HogModel readBack(const std::string& xml)
{
    const std::string path = (std::filesystem::temp_directory_path() / "train-export-test.xml").string();
    std::ofstream(path, std::ios::binary) << xml;
    cv::FileStorage storage(path, cv::FileStorage::READ);
    auto model = hogcascade::detail::readHogModel(storage.getFirstTopLevelNode());
    std::remove(path.c_str());
    if (!model)
        throw std::runtime_error("the engine found no cascade");
    return *model;
}

// Numbers whose shortest decimal forms are long, tiny, huge or just below 1.
const float kAwkward[] = {0.1f, 1.f / 3, -2.f / 3, 1e-30f, FLT_TRUE_MIN, std::nextafter(1.f, 0.f),
                          16777217.f, -123.456f, 1e38f, 0.f, 0.0551724136f};

// Builds three stages of 4, 5 and 6 stumps. Stump k = s * 7 + i takes its threshold, left leaf and
// negated right leaf from kAwkward at k, k + 3 and k + 6 modulo 11. For example, k = 7 gives
// threshold -123.456f, left 0.0551724136f and right 2/3.
train::TrainedCascade awkwardCascade()
{
    train::TrainedCascade cascade{train::featurePool(), {}, {0.995, 0.5, 0.95, 100}};
    const int last = static_cast<int>(cascade.pool.size()) - 1;
    // k runs over 0–3, 7–11 and 14–19, so k % 7 reaches only positions 0 to 5. The stumps thus use
    // four distinct features: last, 0, 17 and 4000.
    const int features[] = {last, 0, 17, last, 4000, 17, 9};  // reused ones are written once
    const int n = static_cast<int>(std::size(kAwkward));
    for (int s = 0; s < 3; ++s) {
        train::TrainedStage stage{{}, kAwkward[(s * 5) % n]};
        for (int i = 0; i < 4 + s; ++i) {
            const int k = s * 7 + i;
            stage.stumps.push_back({features[k % std::size(features)], kAwkward[k % n], kAwkward[(k + 3) % n],
                                    -kAwkward[(k + 6) % n]});
        }
        cascade.stages.push_back(stage);
    }
    return cascade;
}

// Exact equality; -0 may come back as 0, which adds the same to any sum.
bool sameValue(float a, float b)
{
    return a == b;
}

TEST(CascadeExport, ReadsBackAsIdenticalStumpsThresholdsAndFeatures)
{
    const train::TrainedCascade cascade = awkwardCascade();
    const HogModel model = readBack(train::cascadeXml(cascade));

    EXPECT_EQ(model.window, train::kWindow);
    ASSERT_EQ(model.stages.size(), cascade.stages.size());
    for (size_t s = 0; s < cascade.stages.size(); ++s) {
        const train::TrainedStage& ours = cascade.stages[s];
        const auto& theirs = model.stages[s];
        // Compared with train::appliedThreshold(ours), not the stage's stored threshold field.
        EXPECT_TRUE(sameValue(theirs.threshold, train::appliedThreshold(ours))) << "stage " << s;
        ASSERT_EQ(theirs.treeCount, static_cast<int>(ours.stumps.size()));
        for (size_t i = 0; i < ours.stumps.size(); ++i) {
            const train::Stump& stump = ours.stumps[i];
            // Stage s owns treeCount trees from firstTree. Each tree has one node whose children 0
            // and -1 name its leaves at firstLeaf and firstLeaf + 1.
            const auto& tree = model.trees[theirs.firstTree + i];
            const auto& node = model.nodes[tree.firstNode];
            EXPECT_EQ(node.left, 0);
            EXPECT_EQ(node.right, -1);
            EXPECT_TRUE(sameValue(node.threshold, stump.threshold)) << s << "/" << i;
            EXPECT_TRUE(sameValue(model.leaves[tree.firstLeaf], stump.left)) << s << "/" << i;
            EXPECT_TRUE(sameValue(model.leaves[tree.firstLeaf + 1], stump.right)) << s << "/" << i;
            const auto expected = train::toHogFeature(cascade.pool[stump.feature]);
            // node.feature indexes the file's deduplicated feature table, so the check compares
            // contents via toHogFeature rather than pool indices. at() throws if that index is
            // outside the table.
            const auto& read = model.features.at(node.feature);
            EXPECT_EQ(read.cell, expected.cell) << s << "/" << i;
            EXPECT_EQ(read.block, expected.block) << s << "/" << i;
            EXPECT_EQ(read.bin, expected.bin) << s << "/" << i;
        }
    }
    EXPECT_EQ(model.features.size(), 4u);  // distinct features of the stumps
}

TEST(CascadeExport, SameCascadeSameText)
{
    EXPECT_EQ(train::cascadeXml(awkwardCascade()), train::cascadeXml(awkwardCascade()));
}

struct PoolCase {
    const char* name;
    train::PoolOptions options;
    size_t blocks;
};

void PrintTo(const PoolCase& c, std::ostream* out)
{
    *out << c.name;
}

class FeaturePool : public ::testing::TestWithParam<PoolCase> {};

// 894 blocks for the 2.4 family; every one must lie inside the window, or the
// engine refuses the file.
TEST_P(FeaturePool, HasTheBlocksOfTheFamilyAllInsideTheWindow)
{
    const auto pool = train::featurePool(GetParam().options);
    // One feature for each block and each of the 36 components.
    EXPECT_EQ(pool.size(), GetParam().blocks * 36);
    for (const train::FeatureRect& r : pool) {
        // A block spans two cells each way, so both its far edges must stay inside train::kWindow.
        ASSERT_LE(r.x + 2 * r.cellWidth, train::kWindow.width);
        ASSERT_LE(r.y + 2 * r.cellHeight, train::kWindow.height);
    }
}

INSTANTIATE_TEST_SUITE_P(Pools, FeaturePool,
                         ::testing::Values(PoolCase{"Full", {}, 894},
                                           // t = 8 only: 189 + 153 + 105 blocks.
                                           PoolCase{"SmallestCells", {8, 8, 4, 4}, 447}),
                         [](const ::testing::TestParamInfo<PoolCase>& info) { return std::string(info.param.name); });

}  // namespace
