/*
 * Writes a trained cascade as OpenCV storage XML text. cascadeXml first collects the pool features
 * the stumps use and numbers them in order of first use. It then emits the header with the
 * training record and every stage's stumps with their renumbered feature indices. Last come the
 * rectangles of the used features, in that same order. writeCascade saves the text to a file.
 */
#include "cascade.hpp"

#include <cstdio>
#include <map>
#include <stdexcept>

namespace train {
namespace {

constexpr int kFeatureSize = 36;

class Text {
public:
    template <class... Args>
    void line(const char* format, Args... args)
    {
        char buffer[512];
        // snprintf cuts a formatted line that exceeds the buffer instead of writing past it.
        std::snprintf(buffer, sizeof buffer, format, args...);
        text_ += buffer;
        text_ += '\n';
    }
    std::string str() const { return text_; }

private:
    std::string text_;
};

}  // namespace

std::string cascadeXml(const TrainedCascade& cascade)
{
    std::map<int, int> fileIndex;  // pool index -> index in the file
    std::vector<int> used;
    for (const TrainedStage& stage : cascade.stages)
        for (const Stump& s : stage.stumps)
            if (fileIndex.emplace(s.feature, static_cast<int>(used.size())).second)
                used.push_back(s.feature);

    size_t maxWeak = 0;
    for (const TrainedStage& stage : cascade.stages)
        maxWeak = std::max(maxWeak, stage.stumps.size());

    Text t;
    t.line("<?xml version=\"1.0\"?>");
    t.line("<opencv_storage>");
    t.line("<cascade>");
    t.line("  <stageType>BOOST</stageType>");
    t.line("  <featureType>HOG</featureType>");
    t.line("  <height>%d</height>", kWindow.height);
    t.line("  <width>%d</width>", kWindow.width);
    t.line("  <stageParams>");
    t.line("    <boostType>GAB</boostType>");
    // %.17g prints enough digits for any double to read back unchanged, as %.9g does for the float
    // values below.
    t.line("    <minHitRate>%.17g</minHitRate>", cascade.record.minHitRate);
    t.line("    <maxFalseAlarm>%.17g</maxFalseAlarm>", cascade.record.maxFalseAlarm);
    t.line("    <weightTrimRate>%.17g</weightTrimRate>", cascade.record.weightTrimRate);
    t.line("    <maxDepth>1</maxDepth>");
    t.line("    <maxWeakCount>%d</maxWeakCount></stageParams>", cascade.record.maxWeakCount);
    t.line("  <featureParams>");
    t.line("    <maxCatCount>0</maxCatCount>");
    t.line("    <featSize>%d</featSize></featureParams>", kFeatureSize);
    t.line("  <stageNum>%zu</stageNum>", cascade.stages.size());
    t.line("  <stages>");
    for (size_t s = 0; s < cascade.stages.size(); ++s) {
        const TrainedStage& stage = cascade.stages[s];
        t.line("    <!-- stage %zu -->", s);
        t.line("    <_>");
        t.line("      <maxWeakCount>%zu</maxWeakCount>", stage.stumps.size());
        t.line("      <stageThreshold>%.9g</stageThreshold>", static_cast<double>(stage.threshold));
        t.line("      <weakClassifiers>");
        for (const Stump& stump : stage.stumps) {
            t.line("        <_>");
            t.line("          <internalNodes>");
            // The stump's feature is written as its file index, which points into the features
            // list written after the stages.
            t.line("            0 -1 %d %.9g</internalNodes>", fileIndex.at(stump.feature),
                   static_cast<double>(stump.threshold));
            t.line("          <leafValues>");
            t.line("            %.9g %.9g</leafValues></_>", static_cast<double>(stump.left),
                   static_cast<double>(stump.right));
        }
        t.line("        </weakClassifiers></_>");
    }
    t.line("  </stages>");
    t.line("  <features>");
    for (int poolIndex : used) {
        // at throws std::out_of_range if a stump names an index outside the pool.
        const FeatureRect& r = cascade.pool.at(poolIndex);
        t.line("    <_>");
        t.line("      <rect>");
        t.line("        %d %d %d %d %d</rect></_>", r.x, r.y, r.cellWidth, r.cellHeight, r.component);
    }
    t.line("  </features>");
    t.line("</cascade>");
    t.line("</opencv_storage>");
    return t.str();
}

void writeCascade(const std::string& path, const TrainedCascade& cascade)
{
    const std::string text = cascadeXml(cascade);
    FILE* out = std::fopen(path.c_str(), "wb");
    // Binary mode writes the text byte for byte; a failed open or a short write throws.
    if (!out || std::fwrite(text.data(), 1, text.size(), out) != text.size())
        throw std::runtime_error("cannot write " + path);
    std::fclose(out);
}

}  // namespace train
