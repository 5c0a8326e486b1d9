// Writes the videos the end-to-end cases play: excerpts of the OpenCV sample
// walk (people to detect) and synthetic clips whose every frame differs, so a
// paused picture can be told from a playing one.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <filesystem>
#include <iostream>
#include <string>

namespace {

const int kFourcc = cv::VideoWriter::fourcc('M', 'J', 'P', 'G');
const double kFps = 25;
const cv::Size kSyntheticSize(320, 240);
// Far from pure green, so every (0,255,0) pixel on screen is the overlay.
const cv::Scalar kBackground(90, 60, 60);
const cv::Scalar kShape(230, 230, 230);
const int kShapeSide = 40;

struct Excerpt {
    const char* name;
    int frames;
};
struct Synthetic {
    const char* name;
    int frames;
};

// Long enough to pause in several times even with the fast Haar model.
const Excerpt kExcerpts[] = {{"people.avi", 100}};
// "moving" must outlast any key case; "short" ends by itself quickly.
const Synthetic kSynthetics[] = {{"moving.avi", 1500}, {"short.avi", 20}};

bool openWriter(cv::VideoWriter& writer, const std::string& path, cv::Size size) {
    if (writer.open(path, cv::CAP_FFMPEG, kFourcc, kFps, size)) return true;
    std::cerr << "make_clip: cannot write " << path << "\n";
    return false;
}

bool writeExcerpt(const std::string& source, const std::string& path, int frames) {
    cv::VideoCapture in(source, cv::CAP_FFMPEG);
    if (!in.isOpened()) {
        std::cerr << "make_clip: cannot read " << source << "\n";
        return false;
    }
    cv::Mat frame;
    cv::VideoWriter out;
    for (int i = 0; i < frames; ++i) {
        if (!in.read(frame) || frame.empty()) {
            std::cerr << "make_clip: " << source << " ended after " << i << " frames\n";
            return false;
        }
        if (i == 0 && !openWriter(out, path, frame.size())) return false;
        out << frame;
    }
    return true;
}

bool writeSynthetic(const std::string& path, int frames) {
    cv::VideoWriter out;
    if (!openWriter(out, path, kSyntheticSize)) return false;
    cv::Mat frame(kSyntheticSize, CV_8UC3);
    const int travel = kSyntheticSize.width - kShapeSide;
    for (int i = 0; i < frames; ++i) {
        frame.setTo(kBackground);
        const int x = (i * 4) % travel;
        const int y = kSyntheticSize.height / 2 + (i % 20) - 10;
        cv::rectangle(frame, cv::Rect(x, y, kShapeSide, kShapeSide), kShape, cv::FILLED);
        out << frame;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_clip SAMPLE_VIDEO OUTPUT_DIR\n";
        return 2;
    }
    const std::string source = argv[1];
    const std::string dir = std::string(argv[2]) + "/";
    std::filesystem::create_directories(dir);
    for (const Excerpt& e : kExcerpts)
        if (!writeExcerpt(source, dir + e.name, e.frames)) return 1;
    for (const Synthetic& s : kSynthetics)
        if (!writeSynthetic(dir + s.name, s.frames)) return 1;
    return 0;
}
