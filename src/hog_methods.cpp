// Methods 1 and 2: OpenCV's HOG people detectors with their built-in models.
#include "demo.hpp"

#include <opencv2/objdetect.hpp>

namespace {

const cv::Size kWinStride(8, 8);
const cv::Size kPadding(32, 32);
const double kScaleStep = 1.05;
const bool kUseMeanshiftGrouping = false;

// A frame lower than the window, even with the margin, holds no window; OpenCV
// 4.6 reads out of bounds on some of them (a 48-row frame crashes method 1).
// The margin always leaves enough width.
bool holdsWindow(const cv::Mat& frame, const cv::HOGDescriptor& hog)
{
    return frame.rows + 2 * kPadding.height >= hog.winSize.height;
}

void detectPeople(const cv::HOGDescriptor& hog, const cv::Mat& frame, std::vector<cv::Rect>& found,
                  double hitThreshold, double finalThreshold)
{
    if (!holdsWindow(frame, hog))
        return;
    hog.detectMultiScale(frame, found, hitThreshold, kWinStride, kPadding, kScaleStep, finalThreshold,
                         kUseMeanshiftGrouping);
}

}  // namespace

void detectWithHogDefault(cv::VideoCapture& source)
{
    cv::HOGDescriptor hog;  // 64 x 128 window, gamma correction on
    hog.setSVMDetector(cv::HOGDescriptor::getDefaultPeopleDetector());

    runDetectionLoop(source, [&hog](const cv::Mat& frame, std::vector<cv::Rect>& found) {
        detectPeople(hog, frame, found, 0.0, 2.0);
    });
}

void detectWithHogDaimler(cv::VideoCapture& source)
{
    cv::HOGDescriptor hog(cv::Size(48, 96), cv::Size(16, 16), cv::Size(8, 8), cv::Size(8, 8), 9, 1, -1,
                          cv::HOGDescriptor::L2Hys, 0.2, false, cv::HOGDescriptor::DEFAULT_NLEVELS);
    hog.setSVMDetector(cv::HOGDescriptor::getDaimlerPeopleDetector());

    runDetectionLoop(source, [&hog](const cv::Mat& frame, std::vector<cv::Rect>& found) {
        detectPeople(hog, frame, found, 1.2, 6.0);
    });
}
