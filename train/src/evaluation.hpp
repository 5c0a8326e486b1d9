#pragma once

#include "labels.hpp"

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace train {

struct Matching {
    int matched = 0;
    int labels = 0;
    int detections = 0;
    double recall() const { return labels ? double(matched) / labels : 0; }
    double precision() const { return detections ? double(matched) / detections : 0; }
};

double intersectionOverUnion(const cv::Rect2d& a, const cv::Rect2d& b);

// Pairs with IoU >= minOverlap, best first, each box in at most one pair.
int greedyMatches(const std::vector<cv::Rect2d>& labels, const std::vector<cv::Rect>& detections,
                  double minOverlap = 0.5);

struct EvaluationFigures {
    std::string model;
    int frames = 0;
    double boxesPerFrame = 0;
    double candidatesPerFrame = 0;
    Matching matching;
    int pictures = 0;
    int pictureFalseBoxes = 0;
    double medianMilliseconds = 0;
};

struct EvaluationOptions {
    std::string video;
    std::string labelCache;
    std::vector<std::string> heldOutPictures;
    int firstFrame = 400;
    int endFrame = 500;
};

// The demo's search (scale 1.1, 6 neighbours, 48 x 96 to 100 x 200) over the
// validation frames and the held-out people-free pictures.
EvaluationFigures evaluateModel(const std::string& model, const EvaluationOptions& options);

// "name: value" lines, one column per model.
std::string evaluationTable(const std::vector<EvaluationFigures>& figures);

}  // namespace train
