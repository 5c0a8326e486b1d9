#pragma once

#include "cascade.hpp"

#include <cstdint>
#include <memory>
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

// The same, keeping its large buffers from stage to stage.
class StageTrainer {
public:
    TrainedStage train(const std::vector<FeatureRow>& positives, const std::vector<FeatureRow>& negatives,
                       const BoostOptions& options, StageReport& report);

    // Each feature's samples sorted by value, so a split search is one pass.
    struct Presorted {
        void sort(const std::vector<const FeatureRow*>& rows, int features);
        const float* values(int f) const { return sortedValues.get() + size_t(f) * samples; }
        const uint32_t* order(int f) const { return sortedOrder.get() + size_t(f) * samples; }
        int samples = 0;
        int features = 0;
        size_t capacity = 0;
        std::unique_ptr<float[]> sortedValues;
        std::unique_ptr<uint32_t[]> sortedOrder;
    };

private:
    Presorted sorted_;
};

// The largest float not above the value.
float floatAtMost(double value);

}  // namespace train
