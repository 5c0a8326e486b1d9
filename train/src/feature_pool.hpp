#pragma once

#include "hog_model.hpp"

#include <opencv2/core.hpp>

#include <vector>

namespace train {

using hogcascade::detail::HogFeature;

const cv::Size kWindow(48, 96);

// A block of 2 x 2 cells with its component (cell = c / 9, bin = c % 9), as
// the cascade file writes it: "x y cellWidth cellHeight c".
struct FeatureRect {
    int x, y, cellWidth, cellHeight, component;
    bool operator==(const FeatureRect& o) const
    {
        return x == o.x && y == o.y && cellWidth == o.cellWidth && cellHeight == o.cellHeight &&
               component == o.component;
    }
};

struct PoolOptions {
    int minCell = 8;
    int maxCell = 24;
    int cellStep = 4;
    int blockStep = 4;
};

// Every component of every block of the pool, block by block.
std::vector<FeatureRect> featurePool(const PoolOptions& options = {});

// The engine's form of one feature.
HogFeature toHogFeature(const FeatureRect& rect);

}  // namespace train
