// Console front end: pick a video source and a detection method, then run it.
#include "demo.hpp"
#include "windows_api.h"

#include <opencv2/core/utils/logger.hpp>
#include <opencv2/highgui.hpp>

#include <exception>
#include <iostream>
#include <string>

namespace {

const int kCameraIndex = 0;
const DWORD kSavedDirectoryLength = 255;  // NUL included
const int kPathBufferSize = 260;

// Pairs of display name and pattern, ended by an extra NUL (the literal's own).
const char kVideoFileFilter[] = "Avi Files(*.avi)\0*.avi\0All Files (*.*)\0*.*\0";

// One character, leading white space skipped; the rest of the line stays for
// the next read. End of input gives an answer that names nothing.
char readAnswer()
{
    char answer = '\0';
    if (!(std::cin >> answer))
        return '\0';
    return answer;
}

cv::VideoCapture* openCamera(double width, double height)
{
    cv::VideoCapture* source = new cv::VideoCapture(kCameraIndex);
    if (!source->isOpened()) {
        std::cout << "can't open camera" << std::endl;
        delete source;
        return nullptr;
    }
    // A camera that refuses the size delivers its own.
    source->set(cv::CAP_PROP_FRAME_WIDTH, width);
    source->set(cv::CAP_PROP_FRAME_HEIGHT, height);
    return source;
}

// The dialog may change the working directory; the model files are looked up
// by relative name in the one that was current at start-up.
bool pickVideoFile(char (&fileName)[kPathBufferSize])
{
    char savedDirectory[kPathBufferSize] = {};
    const DWORD savedLength = GetCurrentDirectoryA(kSavedDirectoryLength, savedDirectory);

    OPENFILENAMEA dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = NULL;
    dialog.lpstrFilter = kVideoFileFilter;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = fileName;
    dialog.nMaxFile = kPathBufferSize;
    dialog.lpstrFileTitle = NULL;
    dialog.nMaxFileTitle = 0;
    dialog.lpstrInitialDir = NULL;
    dialog.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    if (!GetOpenFileNameA(&dialog))
        return false;

    // Nothing was saved when the directory did not fit; then there is nothing to put back.
    if (savedLength > 0 && savedLength < kSavedDirectoryLength)
        SetCurrentDirectoryA(savedDirectory);
    return true;
}

cv::VideoCapture* openVideoFile()
{
    char fileName[kPathBufferSize] = {};
    if (!pickVideoFile(fileName))
        return nullptr;
    // FFmpeg reads every common container; other back ends print their own
    // warnings on the console for files that are no video.
    cv::VideoCapture* source = new cv::VideoCapture(std::string(fileName), cv::CAP_FFMPEG);
    if (!source->isOpened()) {
        std::cout << "can't open video file" << std::endl;
        delete source;
        return nullptr;
    }
    return source;
}

cv::VideoCapture* openVideoSource()
{
    std::cout << "  1. camera input (640 x 480)\n"
              << "  2. camera input (320 x 240)\n"
              << "  3. video file input (*.avi)\n"
              << "select video source[1-3]: ";
    switch (readAnswer()) {
    case '1': return openCamera(640, 480);
    case '2': return openCamera(320, 240);
    case '3': return openVideoFile();
    default: return nullptr;
    }
}

void runChosenMethod(cv::VideoCapture& source)
{
    std::cout << std::endl;
    std::cout << "  1. HOG (INRIA)\n"
              << "  2. HOG (Daimler)\n"
              << "  3. hogcascades\n"
              << "  4. haarcascades\n"
              << "select detection method[1-4]: ";
    switch (readAnswer()) {
    case '1': detectWithHogDefault(source); break;
    case '2': detectWithHogDaimler(source); break;
    case '3': detectWithHogCascade(source); break;
    case '4': detectWithHaarCascade(source); break;
    default: break;
    }
}

void reportFailure(const std::exception& error)
{
    std::string what = error.what();
    if (const cv::Exception* cvError = dynamic_cast<const cv::Exception*>(&error))
        what = "OpenCV error in " + cvError->func + ": " + cvError->err;
    // OpenCV's messages end in a line feed and may hold more; the report is one line.
    for (char& c : what)
        if (c == '\n')
            c = ' ';
    what.erase(what.find_last_not_of(' ') + 1);
    std::cerr << "morvatel: " << what << std::endl;
}

}  // namespace

int main()
{
    // The console shows the program's own messages only.
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);

    cv::VideoCapture* source = nullptr;
    int status = 0;
    try {
        source = openVideoSource();
        if (!source)
            return 0;
        runChosenMethod(*source);
    } catch (const std::exception& error) {
        reportFailure(error);
        status = 1;
    }
    delete source;
    cv::destroyAllWindows();
    return status;
}
