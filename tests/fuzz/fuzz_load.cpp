// libFuzzer target: any bytes as a cascade file. load() may refuse them or
// raise CascadeFormatError; it must never crash, read out of bounds or let
// another exception out. A HOG cascade that loads is run on a small image.
// Other cascades are not: OpenCV 4.6's own Haar detector trusts its files and
// crashes on some that its loader accepts, which is no fault of this engine.
#include "hog_model.hpp"
#include "hogcascade/cascade_classifier.hpp"

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string& scratchFile()
{
    static const std::string path = [] {
        std::atexit([] { std::remove(scratchFile().c_str()); });
        return "/tmp/hogcascade-fuzz-" + std::to_string(getpid()) + ".xml";
    }();
    return path;
}

bool holdsHogCascade(const std::string& path)
{
    cv::FileStorage storage(path, cv::FileStorage::READ);
    return hogcascade::detail::isHogCascade(storage.getFirstTopLevelNode());
}

const cv::Mat& probeImage()
{
    static const cv::Mat image = [] {
        cv::Mat noise(160, 96, CV_8UC3);
        cv::RNG rng(12345);
        rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
        return noise;
    }();
    return image;
}

}  // namespace

// One thread: faster per input, and a crash report then shows one stack.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    cv::setNumThreads(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        std::ofstream out(scratchFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    hogcascade::CascadeClassifier classifier;
    bool loaded = false;
    try {
        loaded = classifier.load(scratchFile());
    } catch (const hogcascade::CascadeFormatError&) {
        return 0;
    }
    if (!loaded || !holdsHogCascade(scratchFile()))
        return 0;
    std::vector<cv::Rect> found;
    classifier.detectMultiScale(probeImage(), found, 1.1, 1, 0, cv::Size(), cv::Size());
    return 0;
}
