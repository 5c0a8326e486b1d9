/*
 * Trains the boosted cascade stage by stage from pseudo-labelled video frames and people-free
 * pictures. trainCascade first checks that only training frames are used, loads or computes the
 * labels and builds the feature pool. It turns each label inside the frame into plain and mirrored
 * positive rows. It then sets up two negative streams: the video scene with people and motion
 * masked out, and the pictures. Each stage tops the negatives up to a share of the positives,
 * trains, and then drops the rows the new stage rejects.
 */
#include "trainer.hpp"

#include "frames.hpp"
#include "hog_features.hpp"
#include "windows.hpp"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace train {
namespace {

constexpr int kBackgroundFrameStep = 4;  // frames that vote for the median
constexpr int kMotionThreshold = 25;     // grey levels from the background
constexpr int kMotionGrowth = 15;        // pixels added around moving regions
constexpr double kPersonGrowth = 0.25;   // share of a box added on each side
constexpr double kStillPersonChange = 12;  // mean change inside a box of someone standing still
constexpr int kBackgroundStep = 2;       // finer grid on the empty scene
constexpr int kFrameGrid = 4;            // grid on the masked frames, as the search steps
constexpr int kSceneScales = 12;
constexpr int kLargestPictureSide = 1920;

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Widens the box by share on each side, rounds outwards with one extra pixel and clips the result
// to the image. Example: the box (10, 20) sized 40 x 80 with share 0.25 becomes (0, 0, 61, 121)
// before clipping.
cv::Rect grown(const cv::Rect2d& box, double share, cv::Size image)
{
    const cv::Rect2d g(box.x - share * box.width, box.y - share * box.height, box.width * (1 + 2 * share),
                       box.height * (1 + 2 * share));
    return cv::Rect(cvFloor(g.x), cvFloor(g.y), cvCeil(g.width) + 1, cvCeil(g.height) + 1) & cv::Rect(cv::Point(), image);
}

cv::Mat medianBackground(const std::vector<cv::Mat>& frames)
{
    // Takes the median of each pixel and channel over the voter frames; for an even count,
    // nth_element picks the upper middle value. Every frame must have the size and 8-bit type of
    // the first.
    cv::Mat median(frames.front().size(), frames.front().type());
    const int values = frames.front().cols * frames.front().channels();
    cv::parallel_for_(cv::Range(0, median.rows), [&](const cv::Range& rows) {
        std::vector<uchar> column(frames.size());
        for (int y = rows.start; y < rows.end; ++y)
            for (int i = 0; i < values; ++i) {
                for (size_t f = 0; f < frames.size(); ++f)
                    column[f] = frames[f].ptr<uchar>(y)[i];
                std::nth_element(column.begin(), column.begin() + column.size() / 2, column.end());
                median.ptr<uchar>(y)[i] = column[column.size() / 2];
            }
    });
    return median;
}

bool insideFrame(const cv::Rect2d& box, cv::Size frame)
{
    // Edges count as inside: a box ending exactly at the frame width passes.
    return box.x >= 0 && box.y >= 0 && box.x + box.width <= frame.width && box.y + box.height <= frame.height;
}

std::vector<FeatureRow> positiveRows(const TrainOptions& options, const FrameLabels& labels,
                                     const std::vector<HogFeature>& pool)
{
    std::vector<cv::Mat> samples;
    // Only every positiveFrameStep-th frame is sampled, and labels.at throws if a sampled frame is
    // missing from the labels.
    forEachFrame(options.video, 0, options.framesEnd, [&](int index, const cv::Mat& frame) {
        if (index % options.positiveFrameStep != 0)
            return;
        const cv::Mat grey = engineGrey(frame);
        for (const cv::Rect2d& box : labels.at(index))
            if (insideFrame(box, grey.size()))
                for (bool mirror : {false, true})
                    samples.push_back(windowSample(grey, box, mirror));
    });
    std::vector<FeatureRow> rows(samples.size());
    cv::parallel_for_(cv::Range(0, static_cast<int>(samples.size())), [&](const cv::Range& r) {
        // Each worker has its own PooledImage, because compute changes its state.
        PooledImage pooled(pool);
        for (int i = r.start; i < r.end; ++i) {
            pooled.compute(samples[i]);
            rows[i] = pooled.row({kSampleMargin, kSampleMargin});
        }
    });
    return rows;
}

template <class Keep>
void keepOnly(std::vector<FeatureRow>& rows, const Keep& keep)
{
    // Uses erase-remove, so the surviving rows keep their order.
    rows.erase(std::remove_if(rows.begin(), rows.end(), [&](const FeatureRow& r) { return !keep(r); }), rows.end());
}

}  // namespace

cv::Mat engineGrey(const cv::Mat& frame)
{
    cv::Mat grey;
    hogcascade::detail::toGrey24(frame, grey);
    return grey.clone();
}

std::vector<std::string> readList(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read list " + path);
    std::vector<std::string> lines;
    // Blank lines and lines starting with # are skipped; all other lines are kept whole, spaces
    // included.
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    return lines;
}

std::vector<NegativeImage> sceneNegatives(const std::string& video, const FrameLabels& labels, int framesEnd,
                                          int frameStep)
{
    std::vector<cv::Mat> voters, frames;
    std::vector<int> frameIndex;
    // A single pass over the frames collects both the background voters (every 4th frame) and the
    // frames used as negatives (every frameStep-th frame).
    forEachFrame(video, 0, framesEnd, [&](int index, const cv::Mat& frame) {
        if (index % kBackgroundFrameStep == 0)
            voters.push_back(frame.clone());
        if (index % frameStep == 0) {
            frames.push_back(frame.clone());
            frameIndex.push_back(index);
        }
    });
    // The median is taken in colour and then converted to the engine's grey.
    const cv::Mat background = engineGrey(medianBackground(voters));
    voters.clear();

    // The empty scene starts fully open, is searched on a finer grid and is put first in the list.
    // It gains blocked areas in the loop below, where standing people are masked out.
    NegativeImage empty{background, cv::Mat::zeros(background.size(), CV_8U), kBackgroundStep,
                        kSceneScales};
    std::vector<NegativeImage> images;
    cv::Mat grow = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * kMotionGrowth + 1, 2 * kMotionGrowth + 1));
    for (size_t i = 0; i < frames.size(); ++i) {
        const cv::Mat grey = engineGrey(frames[i]);
        cv::Mat change;
        cv::absdiff(grey, background, change);
        // Pixels that differ from the background by more than 25 grey levels mark motion. Dilating
        // with a 31 x 31 square widens each marked pixel by 15 pixels on every side.
        cv::Mat blocked = change > kMotionThreshold;
        cv::dilate(blocked, blocked, grow);
        for (const cv::Rect2d& box : labels.at(frameIndex[i])) {
            const cv::Rect area = grown(box, kPersonGrowth, grey.size());
            // Every labelled person is blocked, with a quarter of the box added on each side,
            // whether they are moving or not.
            blocked(area).setTo(255);
            // Someone standing still is part of the median: keep them out of it.
            if (cv::mean(change(box & cv::Rect2d(cv::Point2d(), grey.size())))[0] < kStillPersonChange)
                empty.blocked(area).setTo(255);
        }
        images.push_back({grey, blocked, kFrameGrid, kSceneScales});
    }
    images.insert(images.begin(), empty);
    return images;
}

std::vector<NegativeImage> pictureNegatives(const std::vector<std::string>& paths, int step)
{
    std::vector<NegativeImage> images;
    for (const std::string& path : paths) {
        cv::Mat picture = cv::imread(path, cv::IMREAD_COLOR);
        if (picture.empty())
            throw std::runtime_error("cannot read picture " + path);
        const int side = std::max(picture.cols, picture.rows);
        if (side > kLargestPictureSide) {
            const double f = double(kLargestPictureSide) / side;
            // Example: a 3840 x 2160 picture becomes 1920 x 1080 with area interpolation.
            cv::resize(picture, picture, cv::Size(), f, f, cv::INTER_AREA);
        }
        // Pictures have no mask and no scale limit, so every scale at which the window fits is
        // used.
        images.push_back({engineGrey(picture), cv::Mat(), step, 0});
    }
    return images;
}

TrainedCascade trainCascade(const TrainOptions& options)
{
    const auto start = std::chrono::steady_clock::now();
    // checkFrameRange alone would allow frames up to the validation end, so training is further
    // held to the frames below kTrainFramesEnd.
    checkFrameRange(0, options.framesEnd);
    if (options.framesEnd > kTrainFramesEnd)
        throw FrameGuardError("training may only use frames below " + std::to_string(kTrainFramesEnd));
    const FrameLabels labels = cachedLabels(options.labelCache, options.video, 0, options.framesEnd);

    TrainedCascade cascade{featurePool(options.pool), {},
                           {options.boost.minHitRate, options.boost.maxFalseAlarm, options.boost.weightTrimRate,
                            options.boost.maxWeakCount}};
    // The converted pool is held by reference in both negative streams, so it must outlive them;
    // here it lives until the function returns.
    const std::vector<HogFeature> pool = enginePool(cascade.pool);
    std::vector<FeatureRow> positives = positiveRows(options, labels, pool);
    std::fprintf(stderr, "%zu positives, %zu features (%.0f s)\n", positives.size(), pool.size(), secondsSince(start));

    NegativeStream scene(sceneNegatives(options.video, labels, options.framesEnd, options.sceneFrameStep),
                         options.seed, pool);
    // The picture stream gets seed + 1, so its orders differ from the scene's.
    NegativeStream pictures(pictureNegatives(options.pictures, options.pictureStep), options.seed + 1, pool);
    std::fprintf(stderr, "negative pieces: scene %zu, pictures %zu (%.0f s)\n", scene.pieces(), pictures.pieces(),
                 secondsSince(start));

    std::vector<FeatureRow> negatives;
    StageTrainer trainer;
    for (int s = 0; s < options.stages; ++s) {
        // The negatives vector keeps the rows that passed earlier stages, so only the shortfall is
        // mined. Example: 1000 positives at ratio 1 with 600 negatives left gives wanted 1000,
        // missing 400 and perPiece 62. The scene is asked for 200, the pictures for the rest, and
        // the scene again for whatever is still short.
        const int wanted = static_cast<int>(options.negativesPerPositive * double(positives.size()));
        const int missing = std::max(0, wanted - static_cast<int>(negatives.size()));
        const int perPiece = std::max(1, wanted / 16);
        const int fromScene = scene.mine(cascade, missing / 2, perPiece, negatives);
        pictures.mine(cascade, missing - fromScene, perPiece, negatives);
        scene.mine(cascade, wanted - static_cast<int>(negatives.size()), perPiece, negatives);
        // Training ends early once the streams run dry and too few windows still pass the cascade.
        if (static_cast<int>(negatives.size()) < options.minNegatives) {
            std::fprintf(stderr, "stage %d: only %zu negatives left, stopping\n", s, negatives.size());
            break;
        }
        StageReport report{};
        TrainedStage stage = trainer.train(positives, negatives, options.boost, report);
        std::fprintf(stderr,
                     "stage %d: %zu stumps, hit %.4f, false alarm %.4f, %zu pos, %zu neg, windows seen %lld + %lld "
                     "(%.0f s)\n",
                     s, stage.stumps.size(), report.hitRate, report.falseAlarm, positives.size(), negatives.size(),
                     scene.windowsSeen(), pictures.windowsSeen(), secondsSince(start));
        // Positives the new stage rejects are dropped as well, so the next stage trains only on
        // windows the whole cascade accepts.
        const auto passes = [&stage](const FeatureRow& r) { return stagePasses(stage, [&r](int f) { return r[f]; }); };
        keepOnly(positives, passes);
        keepOnly(negatives, passes);
        cascade.stages.push_back(std::move(stage));
        // The cascade is written after each stage, so an interrupted run keeps the stages finished
        // so far.
        if (!options.output.empty())
            writeCascade(options.output, cascade);
    }
    std::fprintf(stderr, "%zu stages in %.0f s\n", cascade.stages.size(), secondsSince(start));
    return cascade;
}

}  // namespace train
