#pragma once

#include <opencv2/core.hpp>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace hogcascade {

// Raised by load() for a file that exists but cannot be used as a cascade.
class CascadeFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Drop-in for cv::CascadeClassifier that also runs HOG-feature cascades,
// returning what OpenCV 2.4 returned for them. Other cascades go to OpenCV.
// Like OpenCV's class, one object must not be used from two threads at once.
class CascadeClassifier {
public:
    CascadeClassifier();
    ~CascadeClassifier();
    CascadeClassifier(const CascadeClassifier&) = delete;
    CascadeClassifier& operator=(const CascadeClassifier&) = delete;

    // False when the file cannot be opened or holds no cascade; throws
    // CascadeFormatError when it cannot be parsed or its cascade is malformed.
    // Any earlier cascade is dropped first.
    bool load(const std::string& filename);
    bool empty() const;
    void detectMultiScale(cv::InputArray image, std::vector<cv::Rect>& objects,
                          double scaleFactor = 1.1, int minNeighbors = 3, int flags = 0,
                          cv::Size minSize = cv::Size(), cv::Size maxSize = cv::Size());

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace hogcascade
