/*
 * Implements the per-frame steps declared in the header: reading a frame, timing one detection
 * call with the Windows performance counter, drawing the rate and boxes onto the frame, showing
 * it, and turning the key wait into Continue or Quit. The steps keep no state of their own. The
 * caller runs them in order each frame, and handleKeys follows showFrame because HighGUI draws the
 * window during cv::waitKey.
 */
#include "loop_steps.hpp"

#include "windows_api.h"

#include <opencv2/highgui.hpp>
#include <opencv2/imgproc.hpp>

namespace {

enum class Key { Escape, Space, Other };

Key waitForKey()
{
    // The mask keeps only the low byte of the key code. With no key pressed, waitKey gives -1,
    // which becomes 255 here.
    switch (cv::waitKey(kKeyWaitMs) & 0xFF) {
    case kKeyEscape: return Key::Escape;
    case kKeySpace: return Key::Space;
    default: return Key::Other;
    }
}

bool windowClosed()
{
    // A window the user has closed reports a visibility below 1. This is the only way a close is
    // noticed while no key can arrive.
    return cv::getWindowProperty(kWindowName, cv::WND_PROP_VISIBLE) < 1;
}

// Space goes on, Escape quits. A closed window can receive neither, so
// closing it ends the pause too.
KeyAction waitWhilePaused()
{
    for (;;) {
        switch (waitForKey()) {
        case Key::Escape: return KeyAction::Quit;
        case Key::Space: return KeyAction::Continue;
        case Key::Other:
            if (windowClosed())
                return KeyAction::Continue;
            break;
        }
    }
}

}  // namespace

bool readFrame(cv::VideoCapture& source, cv::Mat& frame)
{
    source >> frame;
    return !frame.empty();
}

TimedDetection detectTimed(const DetectionStep& detect, const cv::Mat& frame, long long ticksPerSecond)
{
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    std::vector<cv::Rect> found;
    detect(frame, found);
    QueryPerformanceCounter(&end);
    // The 1 keeps equal readings from dividing by zero.
    const double fps = double(ticksPerSecond) / double(end.QuadPart - start.QuadPart + 1);
    // Example: with a frequency of 10,000,000 ticks and 250,000 ticks elapsed, fps is 10,000,000 /
    // 250,001, about 40.
    return {std::move(found), fps};
}

void drawOverlay(cv::Mat& frame, const TimedDetection& detection)
{
    char fpsText[kFpsTextSize];
    // The rate is printed with one decimal, so 39.99 shows as "FPS: 40.0". sprintf_s keeps the
    // text within kFpsTextSize.
    sprintf_s(fpsText, sizeof fpsText, "FPS: %.1lf", detection.fps);
    cv::putText(frame, fpsText, kFpsTextOrigin, kFpsFont, kFpsFontScale, kOverlayColour, kOverlayThickness,
                kOverlayLineType, false);
    for (const cv::Rect& box : detection.found)
        cv::rectangle(frame, box, kOverlayColour, kOverlayThickness, kOverlayLineType, kOverlayShift);
}

void showFrame(const cv::Mat& frame)
{
    cv::imshow(kWindowName, frame);
}

KeyAction handleKeys()
{
    switch (waitForKey()) {
    case Key::Escape: return KeyAction::Quit;
    // The outcome of the pause, Quit or Continue, becomes this frame's outcome.
    case Key::Space: return waitWhilePaused();
    case Key::Other: return KeyAction::Continue;
    }
    // Each of the three values returns inside the switch. This line only gives the function a
    // return after it.
    return KeyAction::Continue;
}
