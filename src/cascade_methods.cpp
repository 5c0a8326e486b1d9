// Methods 3 and 4: boosted cascades read from model files in the working directory.
#include "demo.hpp"

#include <hogcascade/cascade_classifier.hpp>

#include <iostream>
#include <string>

namespace {

// Both cascades share these search settings; only the model file and minNeighbors differ.
const double kScaleFactor = 1.1;
const int kFlags = 0;
const cv::Size kMinSize(48, 96);
const cv::Size kMaxSize(100, 200);

void detectWithCascade(cv::VideoCapture& source, const std::string& modelFile, int minNeighbors)
{
    // The cascade is loaded afresh on each call; if loading fails, the frame loop never starts.
    hogcascade::CascadeClassifier cascade;
    if (!cascade.load(modelFile)) {
        std::cerr << "ERROR: Could not load classifier cascade" << std::endl;
        return;
    }

    // The cascade is captured by reference, which holds because runDetectionLoop returns before
    // the cascade goes out of scope.
    runDetectionLoop(source, [&cascade, minNeighbors](const cv::Mat& frame, std::vector<cv::Rect>& found) {
        cascade.detectMultiScale(frame, found, kScaleFactor, minNeighbors, kFlags, kMinSize, kMaxSize);
    });
}

}  // namespace

void detectWithHogCascade(cv::VideoCapture& source)
{
    detectWithCascade(source, "hogcascade_pedestrians.xml", 6);
}

void detectWithHaarCascade(cv::VideoCapture& source)
{
    detectWithCascade(source, "haarcascade_fullbody.xml", 4);
}
