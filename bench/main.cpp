// Times the cascade detectors frame by frame on a video, or prints the
// engine's rectangles as CSV so any stretch of video can be compared.
#include "hogcascade/cascade_classifier.hpp"

#include <opencv2/core/utility.hpp>
#include <opencv2/objdetect.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Defaults for each option; MORVATEL_BENCH_HOG_MODEL comes from outside this file and must expand
// to a string.
const char* const kDefaultVideo = "/usr/share/doc/opencv-doc/examples/data/vtest.avi";
const char* const kDefaultHogModel = MORVATEL_BENCH_HOG_MODEL;
const char* const kDefaultHaarModel = "/usr/share/opencv4/haarcascades/haarcascade_fullbody.xml";
constexpr int kDefaultFrames = 100;

// The demo's detection arguments (methods 3 and 4 differ in minNeighbors).
constexpr double kScaleFactor = 1.1;
// Shared by the timing table and the CSV path, so the CSV rectangles come from the same arguments
// as the timed engine run; kHogNeighbors is also the CSV default.
constexpr int kHogNeighbors = 6;
constexpr int kHaarNeighbors = 4;
const cv::Size kMinSize(48, 96);
const cv::Size kMaxSize(100, 200);

// Command-line settings, starting from the defaults above; parseOptions overwrites only the fields
// whose flags appear.
struct Options {
    std::string video = kDefaultVideo;
    std::string hogModel = kDefaultHogModel;
    std::string haarModel = kDefaultHaarModel;
    int frames = kDefaultFrames;
    bool csv = false;
    int first = 0;
    // Used only by the CSV path; the timed engine run always uses kHogNeighbors.
    int csvNeighbors = kHogNeighbors;
};

// A detection step over one frame; the timing helper knows nothing else.
using DetectionStep = std::function<void(const cv::Mat&)>;

struct Timing {
    double medianMs;
    double p90Ms;
};

// A labelled step for printTable; each step captures its detector and the output vector by
// reference.
struct Method {
    std::string name;
    DetectionStep step;
};

void usage()
{
    std::cerr << "usage: morvatel-bench [--video PATH] [--frames N] [--hog-model PATH] [--haar-model PATH]\n"
                 "                      [--csv [--first F] [--min-neighbors K]]\n"
                 "  --csv prints the engine's rectangles for frames F .. F+N-1; K = 0 gives the raw candidates\n";
}

// Returns false on an unknown argument or on a flag that needs a value but comes last, so main
// prints usage and exits with 2; a repeated flag keeps its last value.
bool parseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--csv")
            options.csv = true;
        else if (arg == "--video" && hasValue)
            options.video = argv[++i];
        else if (arg == "--frames" && hasValue)
            options.frames = std::stoi(argv[++i]);
        else if (arg == "--first" && hasValue)
            options.first = std::stoi(argv[++i]);
        else if (arg == "--min-neighbors" && hasValue)
            options.csvNeighbors = std::stoi(argv[++i]);
        else if (arg == "--hog-model" && hasValue)
            options.hogModel = argv[++i];
        else if (arg == "--haar-model" && hasValue)
            options.haarModel = argv[++i];
        else
            return false;
    }
    // Checked after all flags are read: rejects a frame count below one and a negative first
    // frame.
    return options.frames > 0 && options.first >= 0;
}

// Decodes from the start and keeps frames first .. first+count-1, cloning each so the stored Mats
// do not share the buffer read writes into; a short video yields fewer frames, possibly none.
std::vector<cv::Mat> readFrames(const std::string& path, int first, int count)
{
    cv::VideoCapture capture(path);
    std::vector<cv::Mat> frames;
    cv::Mat frame;
    for (int index = 0; index < first + count && capture.read(frame); ++index)
        if (index >= first)
            frames.push_back(frame.clone());
    return frames;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    // Nearest rank on the sorted copy: with 100 timings, p = 0.9 gives 0.9 * 99 + 0.5 = 89.6,
    // truncated to index 89; p = 0.5 gives index 50.
    const size_t index = static_cast<size_t>(p * (values.size() - 1) + 0.5);
    return values[index];
}

// The clock brackets only the step call, so each frame's entry is that frame's detection time
// alone.
Timing timeOverFrames(const DetectionStep& step, const std::vector<cv::Mat>& frames)
{
    std::vector<double> ms;
    for (const cv::Mat& frame : frames) {
        const auto start = std::chrono::steady_clock::now();
        step(frame);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return {percentile(ms, 0.5), percentile(ms, 0.9)};
}

// The VmHWM line holds a number after the 6-character prefix; stol skips the spaces before it and
// stops at the unit. Returns -1 where the file or line is absent.
long peakMemoryKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// The first method is the reference the others' ratios are taken against.
void printTable(const std::vector<Method>& methods, const std::vector<cv::Mat>& frames, const char* label)
{
    std::printf("%s: cv::getNumThreads() = %d, %zu frames\n", label, cv::getNumThreads(), frames.size());
    std::printf("  %-28s %10s %10s %8s\n", "method", "median ms", "p90 ms", "/ haar");
    std::vector<Timing> timings;
    for (const Method& method : methods)
        timings.push_back(timeOverFrames(method.step, frames));
    // All methods are timed before any row is printed, and each ratio divides by the first
    // method's median, which in main's list is the Haar cascade, hence the column name.
    for (size_t i = 0; i < methods.size(); ++i)
        std::printf("  %-28s %10.2f %10.2f %8.2f\n", methods[i].name.c_str(), timings[i].medianMs,
                    timings[i].p90Ms, timings[i].medianMs / timings[0].medianMs);
}

// Writes one CSV row per rectangle, numbering frames from first so rows line up with the video's
// own frame indices; a frame with no detections adds no rows.
int printCsv(hogcascade::CascadeClassifier& engine, const std::vector<cv::Mat>& frames, int first, int minNeighbors)
{
    std::printf("frame,x,y,width,height\n");
    std::vector<cv::Rect> found;
    for (size_t i = 0; i < frames.size(); ++i) {
        found.clear();
        engine.detectMultiScale(frames[i], found, kScaleFactor, minNeighbors, 0, kMinSize, kMaxSize);
        for (const cv::Rect& r : found)
            std::printf("%zu,%d,%d,%d,%d\n", first + i, r.x, r.y, r.width, r.height);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parseOptions(argc, argv, options)) {
        usage();
        return 2;
    }
    hogcascade::CascadeClassifier engine;
    cv::CascadeClassifier haar;
    // The Haar model is loaded only for timing, since the CSV path uses the engine alone; the
    // message names both paths whichever one failed.
    if (!engine.load(options.hogModel) || (!options.csv && !haar.load(options.haarModel))) {
        std::cerr << "cannot load " << options.hogModel << " or " << options.haarModel << "\n";
        return 1;
    }
    const std::vector<cv::Mat> frames = readFrames(options.video, options.first, options.frames);
    if (frames.empty()) {
        std::cerr << "no frames from " << options.video << "\n";
        return 1;
    }
    if (options.csv)
        return printCsv(engine, frames, options.first, options.csvNeighbors);

    // One output vector shared by both steps; each call overwrites it and nothing reads it, since
    // only the time is wanted.
    std::vector<cv::Rect> found;
    const std::vector<Method> methods = {
        {"haar (opencv 4.6)",
         [&](const cv::Mat& f) { haar.detectMultiScale(f, found, kScaleFactor, kHaarNeighbors, 0, kMinSize, kMaxSize); }},
        {"hogcascade engine",
         [&](const cv::Mat& f) { engine.detectMultiScale(f, found, kScaleFactor, kHogNeighbors, 0, kMinSize, kMaxSize); }},
    };
    // Saved so the default pool can be restored after the one-thread table.
    const int defaultThreads = cv::getNumThreads();
    printTable(methods, frames, "default threads");
    // Sequential in OpenCV, although getNumThreads() may still report the
    // pool's size (it does with the TBB back end).
    cv::setNumThreads(0);
    printTable(methods, frames, "one thread, cv::setNumThreads(0)");
    cv::setNumThreads(defaultThreads);
    // Read after both tables, so it covers the frames, both detectors and all runs.
    std::printf("peak memory (VmHWM): %ld kB\n", peakMemoryKb());
    return 0;
}
