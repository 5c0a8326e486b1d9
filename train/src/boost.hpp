#pragma once

#include "cascade.hpp"

#include <vector>

namespace train {

// One sample's values of every pool feature.
using FeatureRow = std::vector<float>;

struct BoostOptions {
    double minHitRate = 0.995;
    double maxFalseAlarm = 0.5;
    double weightTrimRate = 0.95;
    int maxWeakCount = 200;
};

struct StageReport {
    double hitRate;
    double falseAlarm;
};

// Gentle AdaBoost on stumps: stumps are added until the stage, with its
// threshold set for the hit rate on the positives, passes at most the
// allowed share of the negatives (or the stump limit is reached).
TrainedStage trainStage(const std::vector<FeatureRow>& positives, const std::vector<FeatureRow>& negatives,
                        const BoostOptions& options, StageReport& report);

// The largest float not above the value.
float floatAtMost(double value);

}  // namespace train
