// The per-frame loop shared by the four detection methods.
#include "demo.hpp"
#include "windows_api.h"

#include <opencv2/highgui.hpp>
#include <opencv2/imgproc.hpp>

#include <stdexcept>

namespace {

enum class KeyAction { Continue, Pause, Quit };

KeyAction actionForKey(int code)
{
    switch (code & 0xFF) {
    case kKeyEscape: return KeyAction::Quit;
    case kKeySpace: return KeyAction::Pause;
    default: return KeyAction::Continue;
    }
}

bool windowClosed()
{
    return cv::getWindowProperty(kWindowName, cv::WND_PROP_VISIBLE) < 1;
}

// Waits for Space (go on) or Escape (quit). A closed window can receive
// neither, so closing it ends the pause too.
KeyAction waitWhilePaused()
{
    for (;;) {
        switch (actionForKey(cv::waitKey(kKeyWaitMs))) {
        case KeyAction::Quit: return KeyAction::Quit;
        case KeyAction::Pause: return KeyAction::Continue;
        case KeyAction::Continue:
            if (windowClosed())
                return KeyAction::Continue;
            break;
        }
    }
}

void drawOverlay(cv::Mat& frame, const char* fpsText, const std::vector<cv::Rect>& found)
{
    cv::putText(frame, fpsText, kFpsTextOrigin, kFpsFont, kFpsFontScale, kOverlayColour, kOverlayThickness,
                kOverlayLineType, false);
    for (const cv::Rect& box : found)
        cv::rectangle(frame, box, kOverlayColour, kOverlayThickness, kOverlayLineType, kOverlayShift);
}

}  // namespace

void runDetectionLoop(cv::VideoCapture& source, const DetectionStep& detect)
{
    // The toolkit ends the process at the first window when there is no display.
    if (!displayAvailable())
        throw std::runtime_error("no display to show the video on");

    cv::Mat frame;
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);

    for (;;) {
        source >> frame;
        if (frame.empty())
            break;

        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        std::vector<cv::Rect> found;
        detect(frame, found);
        QueryPerformanceCounter(&end);

        const double fps = double(frequency.QuadPart) / double(end.QuadPart - start.QuadPart + 1);
        char fpsText[kFpsTextSize];
        sprintf_s(fpsText, sizeof fpsText, "FPS: %.1lf", fps);
        drawOverlay(frame, fpsText, found);
        cv::imshow(kWindowName, frame);

        KeyAction action = actionForKey(cv::waitKey(kKeyWaitMs));
        if (action == KeyAction::Pause)
            action = waitWhilePaused();
        if (action == KeyAction::Quit)
            break;
    }
}
