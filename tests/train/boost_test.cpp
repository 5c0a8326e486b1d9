#include "boost.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

namespace {

using train::FeatureRow;

struct BoostCase {
    const char* name;
    double positiveMean;  // of feature 0; feature 1 is noise, feature 2 a coarse copy of 0
    double spread;
    double levels;        // > 0: values rounded to this many steps, so many are equal
};

// Names, not bytes, in test listings.
void PrintTo(const BoostCase& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<FeatureRow> samples(const BoostCase& c, double mean, int count, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> around(mean, c.spread);
    std::uniform_real_distribution<double> noise(0, 1);
    std::vector<FeatureRow> rows;
    for (int i = 0; i < count; ++i) {
        double v = around(random);
        if (c.levels > 0)
            v = std::round(v * c.levels) / c.levels;
        rows.push_back({static_cast<float>(v), static_cast<float>(noise(random)),
                        static_cast<float>(std::round(v * 4) / 4)});
    }
    return rows;
}

class StageTraining : public ::testing::TestWithParam<BoostCase> {};

// The report must be what the file's rule (value < threshold goes left, the
// stage's float threshold less 1e-5f) gives on the samples, and meet the
// targets.
TEST_P(StageTraining, MeetsTheTargetsUnderTheEnginesRule)
{
    const BoostCase& c = GetParam();
    const auto positives = samples(c, c.positiveMean, 400, 1);
    const auto negatives = samples(c, 0, 600, 2);
    train::BoostOptions options;
    options.maxWeakCount = 30;
    train::StageReport report{};
    const train::TrainedStage stage = train::trainStage(positives, negatives, options, report);

    const auto passRate = [&stage](const std::vector<FeatureRow>& rows) {
        int passed = 0;
        for (const FeatureRow& r : rows)
            passed += train::stagePasses(stage, [&r](int f) { return r[f]; });
        return double(passed) / rows.size();
    };
    EXPECT_DOUBLE_EQ(report.hitRate, passRate(positives));
    EXPECT_DOUBLE_EQ(report.falseAlarm, passRate(negatives));
    EXPECT_GE(report.hitRate, options.minHitRate);
    EXPECT_TRUE(report.falseAlarm <= options.maxFalseAlarm ||
                static_cast<int>(stage.stumps.size()) == options.maxWeakCount);
    // Thresholds fall between distinct sample values: one on a value would
    // send the tied samples right although the leaves were fitted with them left.
    for (const train::Stump& s : stage.stumps)
        for (const auto* rows : {&positives, &negatives})
            for (const FeatureRow& r : *rows)
                ASSERT_NE(r[s.feature], s.threshold) << "feature " << s.feature;
}

INSTANTIATE_TEST_SUITE_P(Cases, StageTraining,
                         ::testing::Values(BoostCase{"Separable", 10, 1, 0}, BoostCase{"Overlapping", 1.5, 1, 0},
                                           BoostCase{"ManyTies", 1, 1, 2}, BoostCase{"Hard", 0.3, 1, 0}),
                         [](const ::testing::TestParamInfo<BoostCase>& info) { return std::string(info.param.name); });

TEST(StageTraining, SeparableDataNeedsOneStump)
{
    const BoostCase c{"Separable", 10, 1, 0};
    train::StageReport report{};
    const auto stage = train::trainStage(samples(c, 10, 100, 3), samples(c, 0, 100, 4), {}, report);
    ASSERT_EQ(stage.stumps.size(), 1u);
    EXPECT_EQ(stage.stumps[0].feature, 0);
    EXPECT_EQ(report.falseAlarm, 0);
    EXPECT_EQ(report.hitRate, 1);
}

TEST(FloatAtMost, IsTheLargestFloatNotAbove)
{
    for (double v : {0.1, -0.1, 1.0 / 3, 1e-40, -1e-40, 0.0, 2.5, 16777217.0, -16777217.0, 1e30}) {
        const float f = train::floatAtMost(v);
        EXPECT_LE(double(f), v) << v;
        EXPECT_GT(double(std::nextafter(f, INFINITY)), v) << v;
    }
}

}  // namespace
