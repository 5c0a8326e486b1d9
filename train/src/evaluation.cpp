/*
 * Measures a trained model on labelled video frames and on held-out pictures. evaluateModel loads
 * the model both as a full cascade and as a raw HOG detector. On every frame in range it times the
 * cascade, matches its boxes against the labels and counts the raw detector's candidates. It then
 * counts every box the cascade finds on each picture resized to each listed width. evaluationTable
 * lays out several models' figures side by side, one column per model.
 */
#include "evaluation.hpp"

#include "frames.hpp"
#include "hog_detector.hpp"
#include "hog_model.hpp"
#include "trainer.hpp"

#include <hogcascade/cascade_classifier.hpp>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <tuple>

namespace train {
namespace {

constexpr double kScaleFactor = 1.1;
constexpr int kMinNeighbours = 6;
const cv::Size kMinSize(48, 96);
const cv::Size kMaxSize(100, 200);
// Held-out pictures are searched at the video's width and half as wide again.
const int kPictureWidths[] = {768, 1152};

hogcascade::detail::HogDetector rawDetector(const std::string& model)
{
    cv::FileStorage storage(model, cv::FileStorage::READ);
    if (!storage.isOpened())
        throw std::runtime_error("cannot open " + model);
    // A result that tests false means the first top-level node is not a HOG cascade, which is
    // turned into an error here.
    auto hog = hogcascade::detail::readHogModel(storage.getFirstTopLevelNode());
    if (!hog)
        throw std::runtime_error(model + " is not a HOG cascade");
    return hogcascade::detail::HogDetector(std::move(*hog));
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // An odd count gives the middle value, an even count the mean of the two middle ones; e.g. 4,
    // 1, 3, 2 sorts to 1 2 3 4 and gives 2.5.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

double intersectionOverUnion(const cv::Rect2d& a, const cv::Rect2d& b)
{
    const double common = (a & b).area();
    const double all = a.area() + b.area() - common;
    // Only two empty boxes have a zero union; they get 0 instead of a division by zero.
    return all > 0 ? common / all : 0;
}

int greedyMatches(const std::vector<cv::Rect2d>& labels, const std::vector<cv::Rect>& detections, double minOverlap)
{
    std::vector<std::tuple<double, size_t, size_t>> pairs;
    for (size_t l = 0; l < labels.size(); ++l)
        for (size_t d = 0; d < detections.size(); ++d) {
            const double overlap = intersectionOverUnion(labels[l], cv::Rect2d(detections[d]));
            if (overlap >= minOverlap)
                pairs.emplace_back(-overlap, l, d);
        }
    // Overlaps are stored negated, so an ascending sort puts the largest first; equal overlaps
    // fall back to label and then detection index, which keeps the result deterministic.
    std::sort(pairs.begin(), pairs.end());
    std::vector<char> labelTaken(labels.size()), detectionTaken(detections.size());
    int matches = 0;
    for (const auto& [negOverlap, l, d] : pairs) {
        (void)negOverlap;
        // Each label and each detection is used at most once, best remaining pair first; e.g. a
        // detection overlapping two labels counts once, for the label it overlaps most.
        if (labelTaken[l] || detectionTaken[d])
            continue;
        labelTaken[l] = detectionTaken[d] = 1;
        ++matches;
    }
    return matches;
}

EvaluationFigures evaluateModel(const std::string& model, const EvaluationOptions& options)
{
    hogcascade::CascadeClassifier cascade;
    if (!cascade.load(model))
        throw std::runtime_error("cannot load " + model);
    hogcascade::detail::HogDetector raw = rawDetector(model);
    const FrameLabels labels = cachedLabels(options.labelCache, options.video, options.firstFrame, options.endFrame);

    EvaluationFigures figures;
    figures.model = model;
    std::vector<double> milliseconds;
    long long boxes = 0, candidates = 0;
    std::vector<cv::Rect> found, raws;
    forEachFrame(options.video, options.firstFrame, options.endFrame, [&](int index, const cv::Mat& frame) {
        const auto start = std::chrono::steady_clock::now();
        // Only this cascade call is timed; the raw candidate search after it is not part of the
        // milliseconds.
        cascade.detectMultiScale(frame, found, kScaleFactor, kMinNeighbours, 0, kMinSize, kMaxSize);
        milliseconds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        raw.findCandidates(frame, raws, kScaleFactor, kMinSize, kMaxSize);
        boxes += static_cast<long long>(found.size());
        candidates += static_cast<long long>(raws.size());
        // at throws if the labels have no entry for this frame's index.
        const std::vector<cv::Rect2d>& truth = labels.at(index);
        figures.matching.labels += static_cast<int>(truth.size());
        figures.matching.detections += static_cast<int>(found.size());
        figures.matching.matched += greedyMatches(truth, found);
        ++figures.frames;
    });
    figures.boxesPerFrame = double(boxes) / figures.frames;
    figures.candidatesPerFrame = double(candidates) / figures.frames;
    figures.medianMilliseconds = median(milliseconds);

    for (const std::string& path : options.heldOutPictures) {
        const cv::Mat picture = cv::imread(path, cv::IMREAD_COLOR);
        if (picture.empty())
            throw std::runtime_error("cannot read picture " + path);
        ++figures.pictures;
        for (int width : kPictureWidths) {
            cv::Mat sized;
            // One factor for both axes keeps the picture's shape; e.g. a 1536-wide picture is
            // scaled by 0.5 and then 0.75.
            const double f = double(width) / picture.cols;
            cv::resize(picture, sized, cv::Size(), f, f, cv::INTER_AREA);
            cascade.detectMultiScale(sized, found, kScaleFactor, kMinNeighbours, 0, kMinSize, kMaxSize);
            // Every box found on a held-out picture is added to the false-box count, with no
            // matching against labels.
            figures.pictureFalseBoxes += static_cast<int>(found.size());
        }
    }
    return figures;
}

std::string evaluationTable(const std::vector<EvaluationFigures>& figures)
{
    std::string text;
    // row writes the name left-aligned in 28 characters, then each model's cell right-aligned in
    // 14, so every row has one cell per model.
    const auto row = [&](const char* name, auto cell) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%-28s", name);
        text += buffer;
        for (const EvaluationFigures& f : figures) {
            std::snprintf(buffer, sizeof buffer, " %14s", cell(f).c_str());
            text += buffer;
        }
        text += '\n';
    };
    const auto number = [](const char* format, double value) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, format, value);
        return std::string(buffer);
    };
    text += "model:\n";
    for (size_t i = 0; i < figures.size(); ++i)
        text += "  [" + std::to_string(i + 1) + "] " + figures[i].model + "\n";
    text += "figure                      ";
    for (size_t i = 0; i < figures.size(); ++i) {
        char buffer[32];
        // Header cells use the same 14-character width as row's cells, so each [n] sits above its
        // model's column.
        std::snprintf(buffer, sizeof buffer, " %14s", ("[" + std::to_string(i + 1) + "]").c_str());
        text += buffer;
    }
    text += '\n';
    row("frames", [&](const EvaluationFigures& f) { return std::to_string(f.frames); });
    row("boxes per frame", [&](const EvaluationFigures& f) { return number("%.3f", f.boxesPerFrame); });
    row("raw candidates per frame", [&](const EvaluationFigures& f) { return number("%.2f", f.candidatesPerFrame); });
    row("labels", [&](const EvaluationFigures& f) { return std::to_string(f.matching.labels); });
    row("matched (IoU >= 0.5)", [&](const EvaluationFigures& f) { return std::to_string(f.matching.matched); });
    row("recall", [&](const EvaluationFigures& f) { return number("%.3f", f.matching.recall()); });
    row("precision", [&](const EvaluationFigures& f) { return number("%.3f", f.matching.precision()); });
    row("held-out pictures", [&](const EvaluationFigures& f) { return std::to_string(f.pictures); });
    row("false boxes on pictures", [&](const EvaluationFigures& f) { return std::to_string(f.pictureFalseBoxes); });
    row("median detection ms", [&](const EvaluationFigures& f) { return number("%.1f", f.medianMilliseconds); });
    return text;
}

}  // namespace train
