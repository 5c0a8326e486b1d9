// Detection speed of the demo's four methods, set up by the demo's own
// routines, on the first frames of a video; then where the wall time of the
// demo's per-frame loop goes. With --csv, method 3's boxes as CSV instead.
#include "bench_loop.hpp"
#include "loop_steps.hpp"
#include "statistics.hpp"
#include "windows_api.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/highgui.hpp>
#include <opencv2/videoio.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Same defaults as main.cpp, so both tools measure the same video and models unless told
// otherwise.
const char* const kDefaultVideo = "/usr/share/doc/opencv-doc/examples/data/vtest.avi";
const char* const kDefaultHogModel = MORVATEL_BENCH_HOG_MODEL;
const char* const kDefaultHaarModel = "/usr/share/opencv4/haarcascades/haarcascade_fullbody.xml";
const int kDefaultFrames = 100;

// The names under which the demo's routines look for their models.
const char* const kHogModelName = "hogcascade_pedestrians.xml";
const char* const kHaarModelName = "haarcascade_fullbody.xml";

// loop controls the windowed per-frame measurement, which --no-loop turns off; csv replaces both
// tables with method 3's boxes.
struct Options {
    std::string video = kDefaultVideo;
    std::string hogModel = kDefaultHogModel;
    std::string haarModel = kDefaultHaarModel;
    int frames = kDefaultFrames;
    int first = 0;
    bool csv = false;
    bool loop = true;
};

// number is only the label printed in the tables; routine is the demo's own set-up function,
// handed to runRoutineWith.
struct DemoMethod {
    int number;
    const char* name;
    void (*routine)(cv::VideoCapture&);
};

// The order matters: printDetectionTable reads timings[2] and timings[3] as methods 3 and 4.
const DemoMethod kMethods[] = {
    {1, "HOG, 64 x 128 people model", detectWithHogDefault},
    {2, "HOG, 48 x 96 Daimler model", detectWithHogDaimler},
    {3, "cascade on HOG features", detectWithHogCascade},
    {4, "cascade on Haar features", detectWithHaarCascade},
};

// ran stays false when the routine returned before reaching its loop; boxes totals detections over
// all frames, for the per-frame average.
struct MethodTiming {
    bool ran = false;
    Summary ms{};
    size_t boxes = 0;
};

void usage()
{
    std::cerr << "usage: morvatel-bench [--video PATH] [--frames N] [--hog-model PATH] [--haar-model PATH] [--no-loop]\n"
                 "       morvatel-bench --csv [--video PATH] [--first F] [--frames N] [--hog-model PATH]\n"
                 "  --csv prints the boxes of method 3 for frames F .. F+N-1 as frame,x,y,width,height\n";
}

// std::stoi throws on a non-numeric or out-of-range number; the catch turns that into a usage
// error and exit code 2.
bool parseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        try {
            if (arg == "--csv")
                options.csv = true;
            else if (arg == "--no-loop")
                options.loop = false;
            else if (arg == "--video" && hasValue)
                options.video = argv[++i];
            else if (arg == "--frames" && hasValue)
                options.frames = std::stoi(argv[++i]);
            else if (arg == "--first" && hasValue)
                options.first = std::stoi(argv[++i]);
            else if (arg == "--hog-model" && hasValue)
                options.hogModel = argv[++i];
            else if (arg == "--haar-model" && hasValue)
                options.haarModel = argv[++i];
            else
                return false;
        } catch (const std::exception&) {
            return false;
        }
    }
    return options.frames > 0 && options.first >= 0;
}

std::vector<cv::Mat> readFrames(const std::string& path, int first, int count)
{
    // CAP_FFMPEG pins the back end, and timeLoop opens the video the same way, so both
    // measurements decode with the same reader.
    cv::VideoCapture capture(path, cv::CAP_FFMPEG);
    std::vector<cv::Mat> frames;
    cv::Mat frame;
    for (int index = 0; index < first + count && capture.read(frame); ++index)
        if (index >= first)
            frames.push_back(frame.clone());
    return frames;
}

// The routines read their models by relative name, so they run in a
// working directory of their own that links the chosen files.
class ModelDirectory {
public:
    // Built after the frames are read and the video path made absolute, because it changes the
    // working directory; the process id in the name keeps concurrent runs apart.
    ModelDirectory(const Options& options)
        : previous_(fs::current_path()),
          directory_(fs::temp_directory_path() / ("morvatel-bench-" + std::to_string(getpid())))
    {
        fs::create_directories(directory_);
        link(options.hogModel, kHogModelName);
        link(options.haarModel, kHaarModelName);
        // Links are made before the change of directory, from absolute targets, so they still
        // resolve from inside it.
        fs::current_path(directory_);
    }
    // Restores the old working directory before removing this one, so the process is not left
    // inside a deleted directory.
    ~ModelDirectory()
    {
        fs::current_path(previous_);
        fs::remove_all(directory_);
    }

private:
    void link(const std::string& model, const char* name)
    {
        // A missing model gets no link, so the routine that needs it fails to load and is reported
        // as not loaded instead of ending the run.
        if (fs::exists(model))
            fs::create_symlink(fs::absolute(model), directory_ / name);
    }
    fs::path previous_;
    fs::path directory_;
};

// The routine builds its detector as the demo does, and the body runs the demo's detection step
// over the preloaded frames; the capture passed in is never read by the body.
MethodTiming timeMethod(const DemoMethod& method, const std::vector<cv::Mat>& frames)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    MethodTiming timing;
    std::vector<double> ms;
    cv::VideoCapture unused;
    timing.ran = runRoutineWith(method.routine, unused, [&](cv::VideoCapture&, const DetectionStep& detect) {
        for (const cv::Mat& frame : frames) {
            // Timed as the demo times it; the FPS it shows is 1000 / ms.
            const TimedDetection detection = detectTimed(detect, frame, frequency.QuadPart);
            // Inverting the FPS gives the per-frame time: 40 FPS becomes 1000 / 40 = 25 ms.
            ms.push_back(1000.0 / detection.fps);
            timing.boxes += detection.found.size();
        }
    });
    // When the routine never reached its loop, ms is empty and summarize returns all zeros.
    timing.ms = summarize(ms);
    return timing;
}

// threads is passed in rather than read, since after setNumThreads(0) getNumThreads may still
// report the pool's size; frames[0] relies on the non-empty list main guarantees.
void printDetectionTable(const std::vector<cv::Mat>& frames, const char* label, int threads)
{
    std::printf("\ndetection per frame, %s: %d thread%s, %zu frames of %dx%d\n", label, threads,
                threads == 1 ? "" : "s", frames.size(), frames[0].cols, frames[0].rows);
    std::printf("  %-32s %9s %9s %9s %8s %7s %9s\n", "method", "median ms", "p90 ms", "worst ms", "FPS",
                "boxes", "per frame");
    std::vector<MethodTiming> timings;
    for (const DemoMethod& method : kMethods) {
        timings.push_back(timeMethod(method, frames));
        const MethodTiming& t = timings.back();
        if (!t.ran) {
            std::printf("  %d %-30s model file not loaded\n", method.number, method.name);
            continue;
        }
        // FPS here is 1000 divided by the median time, so one slow frame does not pull it down.
        std::printf("  %d %-30s %9.2f %9.2f %9.2f %8.1f %7zu %9.2f\n", method.number, method.name, t.ms.median,
                    t.ms.p90, t.ms.worst, 1000.0 / t.ms.median, t.boxes, double(t.boxes) / frames.size());
    }
    if (timings[2].ran && timings[3].ran)
        std::printf("  method 3 / method 4, median: %.2f\n", timings[2].ms.median / timings[3].ms.median);
}

// The demo's loop, step for step, with a clock between the steps.
struct LoopPhases {
    std::vector<double> read, detect, draw, show, keys;
};

// Returns the time since mark and moves mark to now, so consecutive calls split one frame into
// back-to-back phases with no gap between them.
double msSince(std::chrono::steady_clock::time_point& mark)
{
    const auto now = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - mark).count();
    mark = now;
    return ms;
}

// Opens its own capture and skips to options.first with grab, which advances without decoding; it
// stops after options.frames frames, at the video's end, or on the quit key.
LoopPhases timeLoop(const DemoMethod& method, const Options& options)
{
    LoopPhases phases;
    cv::VideoCapture source(options.video, cv::CAP_FFMPEG);
    for (int skipped = 0; skipped < options.first && source.grab(); ++skipped) {
    }
    runRoutineWith(method.routine, source, [&](cv::VideoCapture& video, const DetectionStep& detect) {
        cv::Mat frame;
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        for (int i = 0; i < options.frames; ++i) {
            // Reset at the top of each pass, so the read phase starts with this frame's read.
            auto mark = std::chrono::steady_clock::now();
            if (!readFrame(video, frame))
                break;
            phases.read.push_back(msSince(mark));
            const TimedDetection detection = detectTimed(detect, frame, frequency.QuadPart);
            phases.detect.push_back(msSince(mark));
            drawOverlay(frame, detection);
            phases.draw.push_back(msSince(mark));
            showFrame(frame);
            phases.show.push_back(msSince(mark));
            const KeyAction action = handleKeys();
            phases.keys.push_back(msSince(mark));
            if (action == KeyAction::Quit)
                break;
        }
    });
    return phases;
}

void printLoopTable(const Options& options)
{
    // Showing a window needs a display; without one the loop is skipped rather than measured.
    if (!displayAvailable()) {
        std::printf("\nper-frame loop: no display, not measured (run under xvfb-run for these figures)\n");
        return;
    }
    std::printf("\nper-frame loop with the window, mean ms per frame (share of the frame's wall time)\n");
    std::printf("  %-8s %14s %14s %14s %14s %14s %9s\n", "method", "frame read", "detection", "drawing", "show",
                "key wait", "total");
    for (const DemoMethod& method : kMethods) {
        const LoopPhases p = timeLoop(method, options);
        // keys is filled last in each pass, so it is empty only when no pass completed, which is
        // reported as an unloaded model.
        if (p.keys.empty()) {
            std::printf("  %-8d model file not loaded\n", method.number);
            continue;
        }
        const double parts[] = {summarize(p.read).mean, summarize(p.detect).mean, summarize(p.draw).mean,
                                summarize(p.show).mean, summarize(p.keys).mean};
        // Total is the sum of the phase means, so the shares add to 100%: parts 5, 30, 2, 3 and 10
        // give a 50 ms total and 60% for detection.
        double total = 0;
        for (double part : parts)
            total += part;
        std::printf("  %-8d", method.number);
        for (double part : parts)
            std::printf(" %7.2f (%3.0f%%)", part, 100.0 * part / total);
        std::printf(" %9.2f\n", total);
    }
    // Closes the windows the routines opened, once all methods are done.
    cv::destroyAllWindows();
}

// The header is printed inside the body, so a model that fails to load prints nothing and the tool
// returns 1.
int printCsv(const std::vector<cv::Mat>& frames, int first)
{
    cv::VideoCapture unused;
    const bool ran = runRoutineWith(detectWithHogCascade, unused, [&](cv::VideoCapture&, const DetectionStep& detect) {
        std::printf("frame,x,y,width,height\n");
        for (size_t i = 0; i < frames.size(); ++i) {
            std::vector<cv::Rect> found;
            detect(frames[i], found);
            for (const cv::Rect& r : found)
                std::printf("%zu,%d,%d,%d,%d\n", first + i, r.x, r.y, r.width, r.height);
        }
    });
    return ran ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // Silences OpenCV's own log output so it does not mix with the tables and CSV on the terminal.
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    Options options;
    if (!parseOptions(argc, argv, options)) {
        usage();
        return 2;
    }
    // Frames are read before ModelDirectory changes the working directory, while a relative video
    // path still resolves.
    const std::vector<cv::Mat> frames = readFrames(options.video, options.first, options.frames);
    if (frames.empty()) {
        std::cerr << "morvatel-bench: no frames from " << options.video << "\n";
        return 1;
    }
    // timeLoop reopens the video after the directory change, so the path must be absolute by then.
    options.video = fs::absolute(options.video).string();
    // Lives until main returns; its destructor restores the working directory and removes the
    // links.
    const ModelDirectory models(options);
    if (options.csv)
        return printCsv(frames, options.first);

    std::printf("video %s, frames %d to %d\nmodels: %s, %s\n", options.video.c_str(), options.first,
                options.first + int(frames.size()) - 1, options.hogModel.c_str(), options.haarModel.c_str());
    const int defaultThreads = cv::getNumThreads();
    printDetectionTable(frames, "OpenCV's default threads", defaultThreads);
    cv::setNumThreads(0);  // runs OpenCV's parallel loops on the calling thread
    printDetectionTable(frames, "one thread, cv::setNumThreads(0)", 1);
    cv::setNumThreads(defaultThreads);
    if (options.loop)
        printLoopTable(options);
    // Measured last, so it covers the loop runs as well as both detection tables.
    std::printf("\npeak memory (VmHWM): %ld kB\n", peakMemoryKb());
    return 0;
}
