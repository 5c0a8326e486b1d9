/*
 * Enumerates candidate HOG block features for the 48 x 96 window and converts one to the engine's
 * form. featurePool walks cell sizes, three cell shapes, block positions on a blockStep grid and
 * every component; toHogFeature splits a component index into its cell and bin.
 */
#include "feature_pool.hpp"

namespace train {

using hogcascade::detail::kBins;
using hogcascade::detail::kBlockComponents;

std::vector<FeatureRect> featurePool(const PoolOptions& options)
{
    std::vector<FeatureRect> pool;
    // With the default options t takes the values 8, 12, 16, 20 and 24, and each value gives
    // square, tall and wide cells.
    for (int t = options.minCell; t <= options.maxCell; t += options.cellStep) {
        const cv::Size cells[] = {{t, t}, {t, 2 * t}, {2 * t, t}};
        for (const cv::Size& cell : cells)
            for (int y = 0; y + 2 * cell.height <= kWindow.height; y += options.blockStep)
                for (int x = 0; x + 2 * cell.width <= kWindow.width; x += options.blockStep)
                    for (int c = 0; c < kBlockComponents; ++c)
                        pool.push_back({x, y, cell.width, cell.height, c});
    }
    return pool;
}

HogFeature toHogFeature(const FeatureRect& r)
{
    // Cells are numbered row by row in the 2 x 2 block. For example, component 20 with 9 bins
    // gives cell 2, which is the lower left cell, and bin 2.
    const int cell = r.component / kBins;
    const cv::Rect cellRect(r.x + (cell % 2) * r.cellWidth, r.y + (cell / 2) * r.cellHeight, r.cellWidth,
                            r.cellHeight);
    return {cellRect, cv::Rect(r.x, r.y, 2 * r.cellWidth, 2 * r.cellHeight), r.component % kBins};
}

}  // namespace train
