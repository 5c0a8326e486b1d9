/*
 * Trains one boosted stage from the feature rows of positives and negatives. StageTrainer::train
 * presorts every feature column once. It then repeatedly picks the stump that best fits the
 * current weights over the heaviest kept samples, adds the stump's outputs to each sample's
 * running sum, reweights by exp(-label * output) and renormalises. After each stump it sets the
 * stage threshold from the sorted positive sums and stops when the false alarm rate meets the
 * target or the stump limit is reached. The presorted buffers belong to the trainer and are reused
 * across calls.
 */
#include "boost.hpp"

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <stdexcept>

namespace train {
namespace {

struct Split {
    // Starts below any real score, which is a non-negative sum of squares over weights, so the
    // first split tried always replaces it and a score still negative means no split was found.
    double score = -1;
    Stump stump{};
};

float splitThreshold(float below, float above)
{
    const float middle = static_cast<float>((double(below) + double(above)) / 2);
    // When below and above are adjacent floats their midpoint can round back to below; taking
    // above then still sends values equal to below to the left, since a stump sends value <
    // threshold left.
    return middle > below ? middle : above;
}

// The split of one feature that removes the most weighted squared error;
// samples with used == 0 are trimmed away.
Split bestSplit(const StageTrainer::Presorted& sorted, int feature, const std::vector<double>& weight,
                const std::vector<double>& weightedLabel, const std::vector<char>& used, double totalWeight,
                double totalLabel)
{
    const float* values = sorted.values(feature);
    const uint32_t* order = sorted.order(feature);
    Split best;
    double leftWeight = 0, leftLabel = 0;
    bool any = false;
    float previous = 0;
    for (int k = 0; k < sorted.samples; ++k) {
        const uint32_t i = order[k];
        if (!used[i])
            continue;
        // Splits are tried only between distinct values, so equal values always land on the same
        // side; the first kept sample only sets previous.
        if (any && values[k] > previous) {
            const double rightWeight = totalWeight - leftWeight, rightLabel = totalLabel - leftLabel;
            // Maximising the sum of each side's squared label total over its weight is the same as
            // minimising weighted squared error when each side outputs its weighted mean label,
            // which is what left and right receive.
            const double score = leftLabel * leftLabel / leftWeight + rightLabel * rightLabel / rightWeight;
            if (score > best.score) {
                best.score = score;
                best.stump = {feature, splitThreshold(previous, values[k]), static_cast<float>(leftLabel / leftWeight),
                              static_cast<float>(rightLabel / rightWeight)};
            }
        }
        leftWeight += weight[i];
        leftLabel += weightedLabel[i];
        previous = values[k];
        any = true;
    }
    return best;
}

// The heaviest samples that carry the trim rate of the weight.
std::vector<char> trimmedSamples(const std::vector<double>& weight, double trimRate)
{
    std::vector<uint32_t> byWeight(weight.size());
    std::iota(byWeight.begin(), byWeight.end(), 0u);
    std::sort(byWeight.begin(), byWeight.end(),
              [&weight](uint32_t a, uint32_t b) { return weight[a] > weight[b] || (weight[a] == weight[b] && a < b); });
    const double total = std::accumulate(weight.begin(), weight.end(), 0.0);
    std::vector<char> used(weight.size(), 0);
    double kept = 0;
    for (uint32_t i : byWeight) {
        used[i] = 1;
        kept += weight[i];
        // The sample that reaches the share is still kept; e.g. weights 0.5, 0.3, 0.2 at rate 0.95
        // keep all three, since 0.8 falls short of 0.95.
        if (kept >= trimRate * total)
            break;
    }
    return used;
}

Stump bestStump(const StageTrainer::Presorted& sorted, int features, const std::vector<double>& weight,
                const std::vector<int>& label, double trimRate)
{
    const std::vector<char> used = trimmedSamples(weight, trimRate);
    std::vector<double> weightedLabel(weight.size());
    double totalWeight = 0, totalLabel = 0;
    for (size_t i = 0; i < weight.size(); ++i) {
        // Weighted labels are filled in for every sample, but the totals cover only kept samples,
        // matching what bestSplit accumulates over used ones.
        weightedLabel[i] = weight[i] * label[i];
        if (used[i]) {
            totalWeight += weight[i];
            totalLabel += weightedLabel[i];
        }
    }
    std::vector<Split> perFeature(features);
    // Each feature writes only its own slot of perFeature, so the threads never write shared data.
    cv::parallel_for_(cv::Range(0, features), [&](const cv::Range& range) {
        for (int f = range.start; f < range.end; ++f)
            perFeature[f] = bestSplit(sorted, f, weight, weightedLabel, used, totalWeight, totalLabel);
    });
    // In feature order, so threads cannot change the choice.
    Split best;
    for (const Split& s : perFeature)
        if (s.score > best.score)
            best = s;
    if (best.score < 0)
        throw std::runtime_error("no feature separates the samples");
    return best.stump;
}

}  // namespace

// The cast may round up to the nearest float; one step toward minus infinity then gives the
// largest float not above the value.
float floatAtMost(double value)
{
    float f = static_cast<float>(value);
    if (double(f) > value)
        f = std::nextafter(f, -INFINITY);
    return f;
}

void StageTrainer::Presorted::sort(const std::vector<const FeatureRow*>& rows, int featureCount)
{
    samples = static_cast<int>(rows.size());
    features = featureCount;
    // Column f occupies offset f * samples in both arrays; the buffers are reallocated only when a
    // larger pool needs more room.
    const size_t needed = size_t(features) * samples;
    if (needed > capacity) {
        // Not value-initialised: the pages are first touched by the sorting threads.
        sortedValues.reset(new float[needed]);
        sortedOrder.reset(new uint32_t[needed]);
        capacity = needed;
    }
    cv::parallel_for_(cv::Range(0, features), [&](const cv::Range& range) {
        std::vector<std::pair<float, uint32_t>> column(samples);
        for (int f = range.start; f < range.end; ++f) {
            for (int i = 0; i < samples; ++i)
                column[i] = {(*rows[i])[f], static_cast<uint32_t>(i)};
            // Pairs sort by value, then by sample index, so equal values keep a fixed order.
            std::sort(column.begin(), column.end());
            float* v = sortedValues.get() + size_t(f) * samples;
            uint32_t* o = sortedOrder.get() + size_t(f) * samples;
            for (int i = 0; i < samples; ++i) {
                v[i] = column[i].first;
                o[i] = column[i].second;
            }
        }
    });
}

TrainedStage trainStage(const std::vector<FeatureRow>& positives, const std::vector<FeatureRow>& negatives,
                        const BoostOptions& options, StageReport& report)
{
    StageTrainer trainer;
    return trainer.train(positives, negatives, options, report);
}

TrainedStage StageTrainer::train(const std::vector<FeatureRow>& positives, const std::vector<FeatureRow>& negatives,
                                 const BoostOptions& options, StageReport& report)
{
    if (positives.empty() || negatives.empty())
        throw std::runtime_error("a stage needs positives and negatives");
    std::vector<const FeatureRow*> rows;
    std::vector<int> label;
    for (const FeatureRow& r : positives) {
        rows.push_back(&r);
        label.push_back(1);
    }
    for (const FeatureRow& r : negatives) {
        rows.push_back(&r);
        label.push_back(-1);
    }
    const int features = static_cast<int>(positives.front().size());
    const size_t count = rows.size(), positiveCount = positives.size();
    sorted_.sort(rows, features);
    const Presorted& sorted = sorted_;

    std::vector<double> weight(count, 1.0 / double(count));
    std::vector<double> sum(count, 0.0);
    // E.g. 10 positives at minHitRate 0.5 allow floor(5) = 5 misses, so positiveSums[5], the
    // sixth-lowest sum, becomes the threshold and at most five positives lie below it.
    const size_t allowedMisses = static_cast<size_t>(std::floor((1 - options.minHitRate) * double(positiveCount)));

    TrainedStage stage{{}, 0.f};
    while (true) {
        const Stump stump = bestStump(sorted, features, weight, label, options.weightTrimRate);
        stage.stumps.push_back(stump);
        double total = 0;
        for (size_t i = 0; i < count; ++i) {
            const float h = stump.output((*rows[i])[stump.feature]);
            sum[i] += h;
            // Labels are +1 or -1, so an output whose sign agrees with the label shrinks the
            // weight and a disagreeing one grows it.
            weight[i] *= std::exp(-label[i] * double(h));
            total += weight[i];
        }
        for (double& w : weight)
            w /= total;

        std::vector<double> positiveSums(sum.begin(), sum.begin() + positiveCount);
        std::sort(positiveSums.begin(), positiveSums.end());
        // Rounding down keeps the written float threshold from exceeding the chosen positive sum.
        stage.threshold = floatAtMost(positiveSums[allowedMisses]);
        const double applied = appliedThreshold(stage);
        size_t hits = 0, falseAlarms = 0;
        for (size_t i = 0; i < count; ++i)
            if (!(sum[i] < applied))
                ++(i < positiveCount ? hits : falseAlarms);
        report.hitRate = double(hits) / double(positiveCount);
        report.falseAlarm = double(falseAlarms) / double(count - positiveCount);
        if (report.falseAlarm <= options.maxFalseAlarm || int(stage.stumps.size()) >= options.maxWeakCount)
            return stage;
    }
}

}  // namespace train
