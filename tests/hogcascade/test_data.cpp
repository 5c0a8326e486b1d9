/*
 * Implements the shared test helpers: whole-file text reading and writing in binary mode, a
 * private temporary directory removed on destruction, and frames of the test video decoded on
 * demand and cached.
 */
#include "test_data.hpp"

#include <opencv2/videoio.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace hogcascade::test {

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "hogcascade-test-XXXXXX").string();
    // mkdtemp overwrites the trailing XXXXXX in place, which is why it takes the string's writable
    // buffer.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temp dir");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // The error_code overload keeps the destructor from throwing.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

const cv::Mat& videoFrame(int index)
{
    // The capture and cache are static, so frames are decoded once, in order, and only up to the
    // highest index asked for. clone() keeps each frame apart from the capture's reused buffer.
    static cv::VideoCapture capture(HOGCASCADE_TEST_VIDEO);
    static std::vector<cv::Mat> frames;
    cv::Mat frame;
    while (static_cast<int>(frames.size()) <= index && capture.read(frame))
        frames.push_back(frame.clone());
    if (static_cast<int>(frames.size()) <= index)
        throw std::runtime_error("the test video has no frame " + std::to_string(index));
    return frames[index];
}

}  // namespace hogcascade::test
