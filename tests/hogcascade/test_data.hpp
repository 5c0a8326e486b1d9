#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace hogcascade::test {

inline std::string dataFile(const std::string& name)
{
    return std::string(HOGCASCADE_DATA_DIR) + "/" + name;
}

inline std::string opencvCascade(const std::string& relative)
{
    return std::string(HOGCASCADE_OPENCV_CASCADES) + "/" + relative;
}

inline const std::string kPedestrians = "hogcascade_pedestrians.xml";
inline const std::string kPedestriansDepth2 = "hogcascade_pedestrians_depth2.xml";

// The demo's detection arguments for the HOG cascade.
constexpr double kScaleFactor = 1.1;
constexpr int kMinNeighbors = 6;
inline const cv::Size kMinSize(48, 96);
inline const cv::Size kMaxSize(100, 200);

std::string readText(const std::string& path);
void writeText(const std::string& path, const std::string& text);

// A directory of its own under the system's temp dir, removed at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Frame `index` of the test video; frames are decoded once, as far as asked.
const cv::Mat& videoFrame(int index);
constexpr int kGoldenFrames = 100;

}  // namespace hogcascade::test
