#pragma once

#include "feature_pool.hpp"

#include <string>
#include <vector>

namespace train {

// A stump as the file stores it: value < threshold gives left, else right.
// The feature is an index into the training pool.
struct Stump {
    int feature;
    float threshold;
    float left;
    float right;
    float output(float value) const { return value < threshold ? left : right; }
};

struct TrainedStage {
    std::vector<Stump> stumps;
    float threshold;  // as written to the file
};

// The engine subtracts 1e-5f from the written threshold, as 2.4 did; the
// trainer decides with the same float.
inline float appliedThreshold(const TrainedStage& stage)
{
    return stage.threshold - 1e-5f;
}

// The stage's sum in the engine's order: float leaves into a double.
template <class FeatureValue>
double stageSum(const TrainedStage& stage, const FeatureValue& value)
{
    double sum = 0;
    for (const Stump& s : stage.stumps)
        sum += s.output(value(s.feature));
    return sum;
}

template <class FeatureValue>
bool stagePasses(const TrainedStage& stage, const FeatureValue& value)
{
    return !(stageSum(stage, value) < appliedThreshold(stage));
}

struct TrainingRecord {
    double minHitRate;
    double maxFalseAlarm;
    double weightTrimRate;
    int maxWeakCount;
};

struct TrainedCascade {
    std::vector<FeatureRect> pool;
    std::vector<TrainedStage> stages;
    TrainingRecord record;
};

// Index of the first stage that rejects, or -1 when every stage passes.
template <class FeatureValue>
int firstRejectingStage(const TrainedCascade& cascade, const FeatureValue& value)
{
    for (size_t s = 0; s < cascade.stages.size(); ++s)
        if (!stagePasses(cascade.stages[s], value))
            return static_cast<int>(s);
    return -1;
}

// The new cascade layout with stumps; only the features the stumps use, in
// order of first use. Numbers are written so that they read back exactly.
std::string cascadeXml(const TrainedCascade& cascade);
void writeCascade(const std::string& path, const TrainedCascade& cascade);

}  // namespace train
