/*
 * Produces pseudo-labels of people per frame with OpenCV's HOG people detector and caches them on
 * disk. labelPeople enlarges a frame, collects ungrouped hits, sorts them into a fixed order and
 * groups them. It then scales the boxes back and reshapes each to the cascade window's
 * proportions. labelVideo runs labelPeople over a frame range. cachedLabels reads the text cache;
 * if any frame of the range is missing, it relabels the range, merges the result and rewrites the
 * file. It returns exactly the requested frames.
 */
#include "labels.hpp"

#include "frames.hpp"

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <tuple>

namespace train {
namespace {

constexpr double kUpscale = 1.3;
constexpr double kHitThreshold = 0;
const cv::Size kStride(8, 8);
constexpr double kScaleStep = 1.05;
constexpr double kFinalThreshold = 2;
constexpr double kNoGrouping = 0;
constexpr double kGroupEps = 0.2;  // the detector's own
constexpr double kMinWeight = 0.5;
constexpr double kMaxHeight = 200;  // original-frame pixels

// The 2.4 model's boxes sit a little lower and tighter than HOG's.
constexpr double kCentreDrop = 0.027;
constexpr double kHeightShrink = 0.97;

// Orders hits by y, x, height, width and then weight, keeping each weight with its box. Grouping
// therefore sees the same input order whatever the thread timing.
void sortHits(std::vector<cv::Rect>& hits, std::vector<double>& weights)
{
    std::vector<std::tuple<int, int, int, int, double>> keyed;
    for (size_t i = 0; i < hits.size(); ++i)
        keyed.emplace_back(hits[i].y, hits[i].x, hits[i].height, hits[i].width, weights[i]);
    std::sort(keyed.begin(), keyed.end());
    for (size_t i = 0; i < keyed.size(); ++i) {
        const auto& [y, x, height, width, weight] = keyed[i];
        hits[i] = cv::Rect(x, y, width, height);
        weights[i] = weight;
    }
}

bool byPosition(const cv::Rect2d& a, const cv::Rect2d& b)
{
    // Width is not part of the key, because after toWindowGeometry the width is always height / 2
    // and adds nothing.
    return std::make_tuple(a.y, a.x, a.height) < std::make_tuple(b.y, b.x, b.height);
}

}  // namespace

cv::Rect2d toWindowGeometry(const cv::Rect2d& hogBox)
{
    const double centreX = hogBox.x + hogBox.width / 2;
    // Example: a HOG box at (100, 50) sized 64 x 128 has centre (132, 114 + 3.456 = 117.456),
    // height 124.16 and width 62.08. The result is the box at (100.96, 55.376).
    const double centreY = hogBox.y + hogBox.height / 2 + kCentreDrop * hogBox.height;
    const double height = hogBox.height * kHeightShrink;
    const double width = height / 2;
    return {centreX - width / 2, centreY - height / 2, width, height};
}

std::vector<cv::Rect2d> labelPeople(const cv::Mat& frame)
{
    // The detector is built on the first call and reused after that; C++11 makes this
    // function-local static initialisation thread-safe.
    static const cv::HOGDescriptor hog = [] {
        cv::HOGDescriptor d;
        d.setSVMDetector(cv::HOGDescriptor::getDefaultPeopleDetector());
        return d;
    }();
    cv::Mat large;
    cv::resize(frame, large, cv::Size(), kUpscale, kUpscale, cv::INTER_LINEAR);
    std::vector<cv::Rect> found;
    std::vector<double> weights;
    // The detector's threads decide the order of its raw hits, and its
    // grouping depends on that order now and then; so group them here, sorted.
    hog.detectMultiScale(large, found, weights, kHitThreshold, kStride, cv::Size(), kScaleStep, kNoGrouping);
    sortHits(found, weights);
    // Keeps only clusters of at least 2 hits, merged with eps 0.2. The call leaves one weight per
    // remaining box, and those weights are filtered below.
    hog.groupRectangles(found, weights, static_cast<int>(kFinalThreshold), kGroupEps);
    std::vector<cv::Rect2d> people;
    for (size_t i = 0; i < found.size(); ++i) {
        const cv::Rect2d box(found[i].x / kUpscale, found[i].y / kUpscale, found[i].width / kUpscale,
                             found[i].height / kUpscale);
        // The height is tested after dividing by the upscale, so the 200 limit is in
        // original-frame pixels. For example, a box 260 tall in the enlarged frame is 200 tall
        // here and is kept.
        if (weights[i] > kMinWeight && box.height <= kMaxHeight)
            people.push_back(toWindowGeometry(box));
    }
    // Threads decide the detector's output order.
    std::sort(people.begin(), people.end(), byPosition);
    return people;
}

FrameLabels labelVideo(const std::string& video, int first, int end)
{
    FrameLabels labels;
    forEachFrame(video, first, end, [&labels](int index, const cv::Mat& frame) { labels[index] = labelPeople(frame); });
    return labels;
}

void writeLabels(const std::string& path, const FrameLabels& labels)
{
    FILE* out = std::fopen(path.c_str(), "w");
    if (!out)
        throw std::runtime_error("cannot write " + path);
    for (const auto& [frame, boxes] : labels) {
        // Each frame is written as a header with its index and box count, followed by one line per
        // box. The %.17g format gives a double enough digits to read back unchanged.
        std::fprintf(out, "frame %d %zu\n", frame, boxes.size());
        for (const cv::Rect2d& b : boxes)
            std::fprintf(out, "%.17g %.17g %.17g %.17g\n", b.x, b.y, b.width, b.height);
    }
    std::fclose(out);
}

FrameLabels readLabels(const std::string& path)
{
    std::ifstream in(path);
    FrameLabels labels;
    std::string word;
    int frame = 0;
    size_t count = 0;
    // Reading stops at end of file or at the first token that fails to parse. A missing file
    // therefore yields an empty map, and cachedLabels treats that as an empty cache.
    while (in >> word >> frame >> count) {
        if (word != "frame")
            throw std::runtime_error("bad label file " + path);
        std::vector<cv::Rect2d>& boxes = labels[frame];
        // A repeated frame header overwrites that frame's boxes with the later block.
        boxes.resize(count);
        for (cv::Rect2d& b : boxes)
            in >> b.x >> b.y >> b.width >> b.height;
    }
    return labels;
}

FrameLabels cachedLabels(const std::string& cache, const std::string& video, int first, int end)
{
    checkFrameRange(first, end);
    FrameLabels labels = readLabels(cache);
    bool complete = true;
    // A frame with zero boxes still counts as present, because it is written with a count of 0.
    for (int f = first; f < end && complete; ++f)
        complete = labels.count(f) > 0;
    if (!complete) {
        // The whole range is relabelled, not just the gaps. map::insert does not overwrite keys,
        // so boxes already in the cache win over the fresh ones.
        FrameLabels fresh = labelVideo(video, first, end);
        labels.insert(fresh.begin(), fresh.end());
        writeLabels(cache, labels);
    }
    FrameLabels range;
    for (int f = first; f < end; ++f)
        range[f] = labels[f];
    return range;
}

}  // namespace train
