#pragma once

#include <opencv2/core.hpp>

#include <map>
#include <string>
#include <vector>

namespace train {

// People found in one frame, as boxes in the cascade window's geometry
// (48 x 96 proportions), original-frame pixels.
using FrameLabels = std::map<int, std::vector<cv::Rect2d>>;

// OpenCV's HOG people detector on the frame enlarged by 1.3 (at native size
// it misses the smaller people), boxes mapped onto the window geometry.
std::vector<cv::Rect2d> labelPeople(const cv::Mat& frame);

// The label geometry of one HOG detection box in original-frame pixels.
cv::Rect2d toWindowGeometry(const cv::Rect2d& hogBox);

FrameLabels labelVideo(const std::string& video, int first, int end);

// Labels are slow to compute; they are cached as text that reads back exactly.
void writeLabels(const std::string& path, const FrameLabels& labels);
FrameLabels readLabels(const std::string& path);

// Reads the cache when it covers [first, end), else computes and writes it.
FrameLabels cachedLabels(const std::string& cache, const std::string& video, int first, int end);

}  // namespace train
