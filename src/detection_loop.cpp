// The per-frame loop shared by the four detection methods.
#include "loop_steps.hpp"

#include "windows_api.h"

#include <stdexcept>

void runDetectionLoop(cv::VideoCapture& source, const DetectionStep& detect)
{
    // The toolkit ends the process at the first window when there is no display.
    if (!displayAvailable())
        throw std::runtime_error("no display to show the video on");

    cv::Mat frame;
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);

    while (readFrame(source, frame)) {
        const TimedDetection detection = detectTimed(detect, frame, frequency.QuadPart);
        drawOverlay(frame, detection);
        showFrame(frame);
        if (handleKeys() == KeyAction::Quit)
            break;
    }
}
