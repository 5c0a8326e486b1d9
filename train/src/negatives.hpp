#pragma once

#include "boost.hpp"
#include "cascade.hpp"
#include "windows.hpp"

#include <opencv2/core.hpp>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace train {

// A people-free picture; windows touching a non-zero pixel of `blocked`
// (same size, may be empty) are not used.
struct NegativeImage {
    cv::Mat grey;
    cv::Mat blocked;
    int step = 4;       // grid of window positions at every scale
    int maxScales = 0;  // 0: every scale at which the window fits
};

constexpr double kNegativeScaleStep = 1.1;

// Windows of many images, in a fixed pseudo-random order of (image, mirror,
// scale) pieces, and within a piece of positions. Mining goes forward only:
// a window a cascade rejected is rejected by every longer one.
class NegativeStream {
public:
    NegativeStream(std::vector<NegativeImage> images, uint64_t seed, const std::vector<HogFeature>& pool);

    // Appends to `found` up to `wanted` windows that every stage of the
    // cascade passes, at most `perPiece` from one piece. Returns how many.
    int mine(const TrainedCascade& cascade, int wanted, int perPiece, std::vector<FeatureRow>& found);

    bool exhausted() const { return piece_ >= pieces_.size(); }
    long long windowsSeen() const { return windowsSeen_; }
    size_t pieces() const { return pieces_.size(); }

private:
    struct Piece {
        int image;
        bool mirror;
        int scale;
    };
    std::vector<cv::Point> positions(const Piece& piece, const cv::Mat& scaled) const;
    cv::Mat scaledImage(const Piece& piece) const;

    std::vector<NegativeImage> images_;
    std::vector<Piece> pieces_;
    uint64_t seed_;
    const std::vector<HogFeature>& pool_;
    PooledImage pooled_;
    size_t piece_ = 0;
    size_t position_ = 0;  // within the current piece's order
    long long windowsSeen_ = 0;
};

// Fisher-Yates with mt19937_64, so the order is the same with any library
// (std::shuffle's algorithm is the library's choice).
template <class T>
void seededShuffle(std::vector<T>& items, uint64_t seed)
{
    std::mt19937_64 random(seed);
    for (size_t i = items.size(); i > 1; --i)
        std::swap(items[i - 1], items[random() % i]);
}

}  // namespace train
