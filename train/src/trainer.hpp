#pragma once

#include "boost.hpp"
#include "cascade.hpp"
#include "frames.hpp"
#include "labels.hpp"
#include "negatives.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace train {

struct TrainOptions {
    std::string video;
    std::string labelCache;
    std::vector<std::string> pictures;  // people-free pictures for negatives
    std::string output;
    int stages = 20;
    int framesEnd = kTrainFramesEnd;  // training frames are [0, framesEnd)
    int positiveFrameStep = 1;
    int sceneFrameStep = 4;       // masked frames used as negatives
    int pictureStep = 4;          // window grid on the pictures
    double negativesPerPositive = 1.0;
    int minNegatives = 100;       // fewer left: the stream is spent, stop
    uint64_t seed = 1;
    PoolOptions pool;
    BoostOptions boost;
};

// Trains stage after stage, writing the cascade after each one so an
// interrupted run still leaves a usable model. Progress goes to stderr.
TrainedCascade trainCascade(const TrainOptions& options);

// Scene negatives: the median background with the people who stand still
// blocked, and frames with every person and every moving region blocked.
std::vector<NegativeImage> sceneNegatives(const std::string& video, const FrameLabels& labels, int framesEnd,
                                          int frameStep);
std::vector<NegativeImage> pictureNegatives(const std::vector<std::string>& paths, int step);

// Grey like the engine: 2.4's conversion.
cv::Mat engineGrey(const cv::Mat& frame);

std::vector<std::string> readList(const std::string& path);

}  // namespace train
