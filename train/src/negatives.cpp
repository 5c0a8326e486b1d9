/*
 * Supplies hard negative windows for cascade training from a set of people-free images. The
 * constructor expands every image into (image, mirror, scale) pieces and shuffles them with the
 * seed. mine visits the pieces in that order: it computes the pooled features of the scaled image,
 * lists the allowed window positions in a seeded order, and keeps the windows the current cascade
 * does not reject. piece_ and position_ persist between calls, so each later stage resumes where
 * the previous one stopped and never revisits a window.
 */
#include "negatives.hpp"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>


namespace train {
namespace {

// The engine refuses the last two positions that would still fit.
constexpr int kEngineMargin = 2;

// Counts scales until the shrunken image can no longer hold the window plus the engine margin, or
// until maxScales is reached. Example: a 100 x 200 image fits from f = 1 through f = 1.1^7 (51 x
// 103). At 1.1^8 the width is 47, so it stops with 8 scales.
int scaleCount(const NegativeImage& image)
{
    int count = 0;
    for (double f = 1;; f *= kNegativeScaleStep) {
        const int cols = cvRound(image.grey.cols / f), rows = cvRound(image.grey.rows / f);
        if (cols - kWindow.width - kEngineMargin < 0 || rows - kWindow.height - kEngineMargin < 0)
            break;
        if (image.maxScales > 0 && count == image.maxScales)
            break;
        ++count;
    }
    return count;
}

// The factor is computed by repeated multiplication, the same way scaleCount reaches it, so both
// agree on the rounded sizes.
double scaleFactor(int scale)
{
    double f = 1;
    for (int k = 0; k < scale; ++k)
        f *= kNegativeScaleStep;
    return f;
}

}  // namespace

NegativeStream::NegativeStream(std::vector<NegativeImage> images, uint64_t seed, const std::vector<HogFeature>& pool)
    : images_(std::move(images)), seed_(seed), pool_(pool), pooled_(pool)
{
    for (int i = 0; i < static_cast<int>(images_.size()); ++i) {
        const int scales = scaleCount(images_[i]);
        for (int mirror = 0; mirror < 2; ++mirror)
            for (int s = 0; s < scales; ++s)
                pieces_.push_back({i, mirror == 1, s});
    }
    seededShuffle(pieces_, seed);
}

cv::Mat NegativeStream::scaledImage(const Piece& piece) const
{
    const cv::Mat& grey = images_[piece.image].grey;
    cv::Mat source = grey;
    if (piece.mirror)
        cv::flip(grey, source, 1);
    const double f = scaleFactor(piece.scale);
    const cv::Size size(cvRound(grey.cols / f), cvRound(grey.rows / f));
    // At scale 0 the size is unchanged and a clone is returned, so the result never shares pixels
    // with the stored image.
    if (size == grey.size())
        return source.clone();
    cv::Mat scaled;
    cv::resize(source, scaled, size, 0, 0, cv::INTER_LINEAR);
    return scaled;
}

std::vector<cv::Point> NegativeStream::positions(const Piece& piece, const cv::Mat& scaled) const
{
    const NegativeImage& image = images_[piece.image];
    cv::Mat blockedSums;
    if (!image.blocked.empty()) {
        cv::Mat blocked = image.blocked;
        if (piece.mirror)
            cv::flip(image.blocked, blocked, 1);
        // The integral of the mask counts blocked pixels, so any window's blocked count takes four
        // lookups. The integral's extra row and column make x1 = cols a valid index.
        cv::integral(blocked != 0, blockedSums, CV_32S);
    }
    const double f = scaleFactor(piece.scale);
    std::vector<cv::Point> points;
    const int lastX = scaled.cols - kWindow.width - kEngineMargin;
    const int lastY = scaled.rows - kWindow.height - kEngineMargin;
    for (int y = 0; y <= lastY; y += image.step)
        for (int x = 0; x <= lastX; x += image.step) {
            if (!blockedSums.empty()) {
                // The window in the unscaled image, rounded outwards.
                const int x0 = std::max(0, cvFloor(x * f)), y0 = std::max(0, cvFloor(y * f));
                const int x1 = std::min(image.grey.cols, cvCeil((x + kWindow.width) * f));
                const int y1 = std::min(image.grey.rows, cvCeil((y + kWindow.height) * f));
                const int touched = blockedSums.at<int>(y1, x1) - blockedSums.at<int>(y0, x1) -
                                    blockedSums.at<int>(y1, x0) + blockedSums.at<int>(y0, x0);
                if (touched > 0)
                    continue;
            }
            points.emplace_back(x, y);
        }
    // The seed mixes the stream seed with the piece index, so each piece has its own fixed order.
    // Recomputing the positions for a resumed piece gives the same order that position_ indexes
    // into.
    seededShuffle(points, seed_ ^ (0x9e3779b97f4a7c15ull * (piece_ + 1)));
    return points;
}

int NegativeStream::mine(const TrainedCascade& cascade, int wanted, int perPiece, std::vector<FeatureRow>& found)
{
    int added = 0;
    while (added < wanted && !exhausted()) {
        const Piece& piece = pieces_[piece_];
        const cv::Mat scaled = scaledImage(piece);
        pooled_.compute(scaled);
        const std::vector<cv::Point> points = positions(piece, scaled);

        // Only positions from position_ onward are tested; the min keeps the count from going
        // negative.
        std::vector<char> passes(points.size() - std::min(position_, points.size()));
        cv::parallel_for_(cv::Range(0, static_cast<int>(passes.size())), [&](const cv::Range& r) {
            for (int i = r.start; i < r.end; ++i)
                passes[i] = pooled_.rejectingStage(cascade, points[position_ + i]) < 0;
        });
        std::vector<cv::Point> taken;
        size_t next = position_;
        // Walks the positions in order until the overall quota or the per-piece quota is filled.
        // next is one past the last position consumed, so later passing windows stay available for
        // the next call.
        for (size_t i = 0; i < passes.size() && added + int(taken.size()) < wanted && int(taken.size()) < perPiece; ++i) {
            next = position_ + i + 1;
            if (passes[i])
                taken.push_back(points[position_ + i]);
        }
        // With nothing taken, every remaining position was tested and failed, so the piece is
        // marked finished.
        if (taken.empty())
            next = points.size();
        // Counts every consumed position, including the rejected ones.
        windowsSeen_ += static_cast<long long>(next - position_);

        const size_t first = found.size();
        found.resize(first + taken.size());
        cv::parallel_for_(cv::Range(0, static_cast<int>(taken.size())), [&](const cv::Range& r) {
            for (int i = r.start; i < r.end; ++i)
                found[first + i] = pooled_.row(taken[i]);
        });
        added += static_cast<int>(taken.size());

        // A piece ends when its positions run out or when it has given perPiece windows. In the
        // second case its remaining positions are skipped for good.
        const bool pieceDone = next >= points.size() || int(taken.size()) >= perPiece;
        if (pieceDone) {
            ++piece_;
            position_ = 0;
        } else {
            position_ = next;
        }
    }
    return added;
}

}  // namespace train
