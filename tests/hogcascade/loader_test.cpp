/*
 * Tests CascadeClassifier::load on HOG cascades built by editing kSmallCascade, on variants of the
 * shipped models, on cascades it hands to OpenCV, and on files that are no cascade. Each table
 * case writes its text into a TempDir and loads it into a classifier that already holds the
 * pedestrian model. It then expects true, false or a CascadeFormatError, and a refused load must
 * leave the classifier empty. The detection suites run detectMultiScale on frame 0 of the test
 * video and compare the boxes with those of the unedited model or of cv::CascadeClassifier.
 */
#include "hogcascade/cascade_classifier.hpp"
#include "test_data.hpp"

#include <opencv2/objdetect.hpp>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace hogcascade::test {
namespace {

// The smallest cascade that loads: a 16 x 16 window, one stage of one stump.
const char* const kSmallCascade = R"(<?xml version="1.0"?>
<opencv_storage>
<cascade>
  <stageType>BOOST</stageType>
  <featureType>HOG</featureType>
  <height>16</height>
  <width>16</width>
  <stageParams><maxDepth>1</maxDepth></stageParams>
  <featureParams><maxCatCount>0</maxCatCount></featureParams>
  <stageNum>1</stageNum>
  <stages>
    <_>
      <maxWeakCount>1</maxWeakCount>
      <stageThreshold>-1.</stageThreshold>
      <weakClassifiers>
        <_>
          <internalNodes>0 -1 0 0.5</internalNodes>
          <leafValues>-1. 1.</leafValues></_></weakClassifiers></_></stages>
  <features>
    <_><rect>0 0 8 8 0</rect></_></features></cascade>
</opencv_storage>
)";

// In internalNodes a node is left child, right child, feature index and threshold; a child of 0 or
// below names leaf -child, and a positive child names a node. Raising maxDepth to 2 lets a tree
// hold two nodes, as in 1 0 0 0.5 -1 -2 0 0.25, where node 0 goes left to node 1 and the tree uses
// leaves 0, 1 and 2.
const std::pair<std::string, std::string> kTwoNodeTrees{"<maxDepth>1</maxDepth>", "<maxDepth>2</maxDepth>"};
// This is the third leaf value that a two-node tree needs; a stump given three leaves is refused.
const std::pair<std::string, std::string> kThreeLeaves{"-1. 1.</leafValues>", "-1. 1. 0.5</leafValues>"};

using Edits = std::vector<std::pair<std::string, std::string>>;

// Applies the edits in order, each to the first match in the text left by the earlier ones. A from
// text that is not found throws, so a case whose edit no longer matches kSmallCascade fails
// instead of loading the unedited cascade.
std::string edited(std::string text, const Edits& edits)
{
    for (const auto& [from, to] : edits) {
        const size_t at = text.find(from);
        if (at == std::string::npos)
            throw std::runtime_error("edit does not apply: " + from);
        text.replace(at, from.size(), to);
    }
    return text;
}

// A load either succeeds, returns false, or throws CascadeFormatError.
enum class Outcome { Loads, ReturnsFalse, ThrowsFormatError };

struct LoaderCase {
    const char* name;
    Edits edits;
    Outcome outcome;
};

// Prints only the name, so gtest output shows the case and not its edits.
std::ostream& operator<<(std::ostream& out, const LoaderCase& c)
{
    return out << c.name;
}

class LoaderTable : public ::testing::TestWithParam<LoaderCase> {
protected:
    TempDir dir_;
};

// Each case starts from a loaded cascade, so a failed load must also drop it.
TEST_P(LoaderTable, LoadsOnlyWhatIsWellFormed)
{
    const LoaderCase& c = GetParam();
    const std::string path = dir_.file("cascade.xml");
    writeText(path, edited(kSmallCascade, c.edits));
    CascadeClassifier classifier;
    // ASSERT, because every later check assumes the pedestrian model is loaded before the case's
    // own load.
    ASSERT_TRUE(classifier.load(dataFile(kPedestrians)));
    switch (c.outcome) {
    case Outcome::Loads:
        EXPECT_TRUE(classifier.load(path));
        EXPECT_FALSE(classifier.empty());
        // Returns so that the empty() check below runs only after a refused load.
        return;
    case Outcome::ReturnsFalse:
        EXPECT_FALSE(classifier.load(path));
        break;
    case Outcome::ThrowsFormatError:
        EXPECT_THROW(classifier.load(path), CascadeFormatError);
        break;
    }
    EXPECT_TRUE(classifier.empty());
}

// Values the reader can check (indices, rect numbers, tree shapes, thresholds) throw when bad;
// missing or empty parts, a zero width, and a non-HOG or non-BOOST cascade return false. A rect is
// x, y, cell width, cell height and component, with components 0 to 35 and blocks of 2 x 2 cells.
// So 1 0 8 8 ends at 1 + 2 * 8 = 17, past the width of 16. A maxDepth of 0 for a two-node tree, a
// stageNum of 7 for one stage, and a width written as 16.0 still load.
INSTANTIATE_TEST_SUITE_P(
    Hog, LoaderTable,
    ::testing::Values(
        LoaderCase{"small_cascade", {}, Outcome::Loads},
        LoaderCase{"whole_reals_as_integers", {{"<width>16</width>", "<width>16.0</width>"}}, Outcome::Loads},
        LoaderCase{"stage_count_not_matching", {{"<stageNum>1", "<stageNum>7"}}, Outcome::Loads},
        LoaderCase{"deeper_tree_than_max_depth",
                   {{"<maxDepth>1</maxDepth>", "<maxDepth>0</maxDepth>"},
                    {"0 -1 0 0.5", "1 0 0 0.5 -1 -2 0 0.25"},
                    kThreeLeaves},
                   Outcome::Loads},
        LoaderCase{"feature_index_past_table", {{"0 -1 0 0.5", "0 -1 1 0.5"}}, Outcome::ThrowsFormatError},
        LoaderCase{"feature_index_negative", {{"0 -1 0 0.5", "0 -1 -1 0.5"}}, Outcome::ThrowsFormatError},
        LoaderCase{"component_36", {{"0 0 8 8 0", "0 0 8 8 36"}}, Outcome::ThrowsFormatError},
        LoaderCase{"component_negative", {{"0 0 8 8 0", "0 0 8 8 -1"}}, Outcome::ThrowsFormatError},
        LoaderCase{"cell_width_zero", {{"0 0 8 8 0", "0 0 0 8 0"}}, Outcome::ThrowsFormatError},
        LoaderCase{"cell_height_negative", {{"0 0 8 8 0", "0 0 8 -8 0"}}, Outcome::ThrowsFormatError},
        LoaderCase{"block_past_right_edge", {{"0 0 8 8 0", "1 0 8 8 0"}}, Outcome::ThrowsFormatError},
        LoaderCase{"block_past_bottom_edge", {{"0 0 8 8 0", "0 4 8 8 0"}}, Outcome::ThrowsFormatError},
        LoaderCase{"block_left_of_window", {{"0 0 8 8 0", "-1 0 4 4 0"}}, Outcome::ThrowsFormatError},
        LoaderCase{"rect_of_4_numbers", {{"0 0 8 8 0", "0 0 8 8"}}, Outcome::ThrowsFormatError},
        LoaderCase{"rect_of_6_numbers", {{"0 0 8 8 0", "0 0 8 8 0 0"}}, Outcome::ThrowsFormatError},
        LoaderCase{"rect_with_fraction", {{"0 0 8 8 0", "0 0 7.5 8 0"}}, Outcome::ThrowsFormatError},
        LoaderCase{"internal_nodes_of_7_numbers", {{"0 -1 0 0.5", "0 -1 0 0.5 0 -1 0"}}, Outcome::ThrowsFormatError},
        LoaderCase{"stump_with_3_leaves", {kThreeLeaves}, Outcome::ThrowsFormatError},
        LoaderCase{"stump_children_swapped", {{"0 -1 0 0.5", "-1 0 0 0.5"}}, Outcome::ThrowsFormatError},
        LoaderCase{"stump_of_2_nodes", {{"0 -1 0 0.5", "1 0 0 0.5 -1 -2 0 0.25"}, kThreeLeaves},
                   Outcome::ThrowsFormatError},
        LoaderCase{"child_pointing_backward", {kTwoNodeTrees, {"0 -1 0 0.5", "1 0 0 0.5 1 -1 0 0.25"}, kThreeLeaves},
                   Outcome::ThrowsFormatError},
        LoaderCase{"child_past_the_tree", {kTwoNodeTrees, {"0 -1 0 0.5", "2 0 0 0.5 -1 -2 0 0.25"}, kThreeLeaves},
                   Outcome::ThrowsFormatError},
        LoaderCase{"leaf_past_the_leaves", {kTwoNodeTrees, {"0 -1 0 0.5", "0 -2 0 0.5"}}, Outcome::ThrowsFormatError},
        LoaderCase{"threshold_not_a_number", {{"0 -1 0 0.5", "0 -1 0 half"}}, Outcome::ThrowsFormatError},
        LoaderCase{"stage_threshold_missing", {{"<stageThreshold>-1.</stageThreshold>", ""}},
                   Outcome::ThrowsFormatError},
        LoaderCase{"categorical_features", {{"<maxCatCount>0", "<maxCatCount>1"}}, Outcome::ThrowsFormatError},
        LoaderCase{"stages_empty", {{"</_></stages>", "</_></old>"}, {"<stages>", "<stages></stages><old>"}},
                   Outcome::ReturnsFalse},
        LoaderCase{"stages_missing", {{"</_></stages>", "</_></old>"}, {"<stages>", "<old>"}}, Outcome::ReturnsFalse},
        LoaderCase{"features_empty", {{"</features>", "</old>"}, {"<features>", "<features></features><old>"}},
                   Outcome::ReturnsFalse},
        LoaderCase{"features_missing", {{"<features>", "<old>"}, {"</features>", "</old>"}}, Outcome::ReturnsFalse},
        LoaderCase{"width_zero", {{"<width>16", "<width>0"}}, Outcome::ReturnsFalse},
        LoaderCase{"height_missing", {{"<height>16</height>", ""}}, Outcome::ReturnsFalse},
        LoaderCase{"feature_params_missing", {{"<featureParams><maxCatCount>0</maxCatCount></featureParams>", ""}},
                   Outcome::ReturnsFalse},
        LoaderCase{"weak_classifiers_missing", {{"<weakClassifiers>", "<old>"}, {"</weakClassifiers>", "</old>"}},
                   Outcome::ReturnsFalse},
        LoaderCase{"leaf_values_missing", {{"<leafValues>-1. 1.</leafValues>", ""}}, Outcome::ReturnsFalse},
        // Not HOG any more: OpenCV's own loader decides, and finds no cascade.
        LoaderCase{"unknown_feature_type", {{"<featureType>HOG", "<featureType>SIFT"}}, Outcome::ReturnsFalse},
        LoaderCase{"stage_type_not_boost", {{"<stageType>BOOST", "<stageType>GAB"}}, Outcome::ReturnsFalse}),
    [](const ::testing::TestParamInfo<LoaderCase>& info) { return std::string(info.param.name); });

// Turns detections into a set of (x, y, width, height), so comparisons ignore order and repeated
// boxes.
std::set<std::tuple<int, int, int, int>> asSet(const std::vector<cv::Rect>& rects)
{
    std::set<std::tuple<int, int, int, int>> set;
    for (const cv::Rect& r : rects)
        set.insert({r.x, r.y, r.width, r.height});
    return set;
}

// Uses the demo's arguments: factor 1.1, 6 neighbours, flags 0, and sizes from 48 x 96 to 100 x
// 200. Frame 0 comes from the cached video.
std::vector<cv::Rect> detectOnFirstFrame(CascadeClassifier& classifier)
{
    std::vector<cv::Rect> found;
    classifier.detectMultiScale(videoFrame(0), found, kScaleFactor, kMinNeighbors, 0, kMinSize, kMaxSize);
    return found;
}

// Variants of the real files that 2.4 read as the originals.
struct VariantCase {
    const char* name;
    std::string model;
    Edits edits;
};

std::ostream& operator<<(std::ostream& out, const VariantCase& c)
{
    return out << c.name;
}

class ModelVariants : public ::testing::TestWithParam<VariantCase> {};

TEST_P(ModelVariants, DetectLikeTheOriginal)
{
    const VariantCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("variant.xml");
    // The edited text goes to a temp file, while original loads the unedited data file. Expected
    // must not be empty, or two empty results would match whatever the variant loaded.
    writeText(path, edited(readText(dataFile(c.model)), c.edits));
    CascadeClassifier original, variant;
    ASSERT_TRUE(original.load(dataFile(c.model)));
    ASSERT_TRUE(variant.load(path));
    const std::vector<cv::Rect> expected = detectOnFirstFrame(original);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(asSet(detectOnFirstFrame(variant)), asSet(expected));
}

// The first two cases load copies with no edits. The others must still give the original's boxes
// in three cases: when the top node is an output element with a Haar type_id, when stageNum claims
// 3 stages, and when a depth-2 model has no maxDepth. None of these values may change how the
// stored stages and trees are read.
INSTANTIATE_TEST_SUITE_P(
    SharedModels, ModelVariants,
    ::testing::Values(
        VariantCase{"pedestrians", kPedestrians, {}},
        VariantCase{"depth2", kPedestriansDepth2, {}},
        // Like hogcascade_cars_sideview.xml: another top node, the old format's type_id.
        VariantCase{"other_top_node_and_haar_type_id",
                    kPedestrians,
                    {{"<cascade>", "<output type_id=\"opencv-haar-classifier\">"}, {"</cascade>", "</output>"}}},
        VariantCase{"stage_num_not_matching", kPedestrians, {{"<stageNum>15</stageNum>", "<stageNum>3</stageNum>"}}},
        VariantCase{"depth2_without_max_depth", kPedestriansDepth2, {{"<maxDepth>2</maxDepth>", ""}}}),
    [](const ::testing::TestParamInfo<VariantCase>& info) { return std::string(info.param.name); });

// Other cascades go to OpenCV, which must then return exactly its own result.
class OpenCVCascades : public ::testing::TestWithParam<const char*> {};

// Both classifiers load the same file, theirs first and under ASSERT, so a missing system cascade
// stops the test before ours is judged. The boxes are compared as ordered vectors, with 4
// neighbours on both sides, so ours must return exactly what cv::CascadeClassifier returns.
TEST_P(OpenCVCascades, PassThroughToOpenCV)
{
    const std::string path = opencvCascade(GetParam());
    CascadeClassifier ours;
    cv::CascadeClassifier theirs;
    ASSERT_TRUE(theirs.load(path));
    ASSERT_TRUE(ours.load(path));
    EXPECT_FALSE(ours.empty());
    std::vector<cv::Rect> expected, found;
    const cv::Mat& frame = videoFrame(0);
    theirs.detectMultiScale(frame, expected, kScaleFactor, 4, 0, kMinSize, kMaxSize);
    ours.detectMultiScale(frame, found, kScaleFactor, 4, 0, kMinSize, kMaxSize);
    EXPECT_EQ(found, expected);
}

// Debian ships every Haar cascade but one in the new layout.
INSTANTIATE_TEST_SUITE_P(Debian, OpenCVCascades,
                         ::testing::Values("haarcascades/haarcascade_fullbody.xml",
                                           "haarcascades/haarcascade_licence_plate_rus_16stages.xml",
                                           "lbpcascades/lbpcascade_frontalface.xml"));

// Without boxes on frame 0, the pass-through test would compare two empty vectors, and those would
// match whatever our classifier did.
TEST(OpenCVCascades, HaarFullbodyFindsSomethingSoThePassThroughIsCompared)
{
    cv::CascadeClassifier theirs;
    ASSERT_TRUE(theirs.load(opencvCascade("haarcascades/haarcascade_fullbody.xml")));
    std::vector<cv::Rect> found;
    theirs.detectMultiScale(videoFrame(0), found, kScaleFactor, 4, 0, kMinSize, kMaxSize);
    EXPECT_FALSE(found.empty());
}

// Files that are no cascade, or no file at all.
struct FileCase {
    const char* name;
    // Creates the input inside the test's TempDir and returns the path to load, which may be a
    // path that does not exist.
    std::string (*make)(const TempDir& dir);
    Outcome outcome;
};

std::ostream& operator<<(std::ostream& out, const FileCase& c)
{
    return out << c.name;
}

// Every case uses file.xml; each test has its own TempDir, so the cases do not collide.
std::string writeFile(const TempDir& dir, const std::string& text)
{
    const std::string path = dir.file("file.xml");
    writeText(path, text);
    return path;
}

std::string firstHalf(const std::string& text)
{
    return text.substr(0, text.size() / 2);
}

class Files : public ::testing::TestWithParam<FileCase> {};

TEST_P(Files, AreRefusedCleanly)
{
    TempDir dir;
    // The rule is the same as in LoaderTable: start loaded, refuse, end empty. Here any outcome
    // other than ReturnsFalse means a throw.
    const std::string path = GetParam().make(dir);
    CascadeClassifier classifier;
    ASSERT_TRUE(classifier.load(dataFile(kPedestrians)));
    if (GetParam().outcome == Outcome::ReturnsFalse)
        EXPECT_FALSE(classifier.load(path));
    else
        EXPECT_THROW(classifier.load(path), CascadeFormatError);
    EXPECT_TRUE(classifier.empty());
}

// Absent paths, a directory, and storage without a cascade return false. Unreadable bytes throw:
// an empty file, plain text, a NUL inserted at offset 60 of kSmallCascade, a YAML map with an
// empty key, and the first half of a HOG file and of a Haar file.
INSTANTIATE_TEST_SUITE_P(
    Any, Files,
    ::testing::Values(
        FileCase{"missing", [](const TempDir& dir) { return dir.file("none.xml"); }, Outcome::ReturnsFalse},
        FileCase{"directory", [](const TempDir& dir) { return dir.file("."); }, Outcome::ReturnsFalse},
        FileCase{"storage_without_cascade",
                 [](const TempDir& dir) {
                     // Valid storage whose only top node is the scalar n.
                     return writeFile(dir, "<?xml version=\"1.0\"?>\n<opencv_storage>\n<n>1</n></opencv_storage>\n");
                 },
                 Outcome::ReturnsFalse},
        FileCase{"map_without_cascade",
                 [](const TempDir& dir) {
                     // Valid storage whose top node is a map with no cascade fields in it.
                     return writeFile(dir, "<?xml version=\"1.0\"?>\n<opencv_storage>\n<m><a>1</a></m></opencv_storage>\n");
                 },
                 Outcome::ReturnsFalse},
        FileCase{"empty_file", [](const TempDir& dir) { return writeFile(dir, ""); }, Outcome::ThrowsFormatError},
        FileCase{"not_xml", [](const TempDir& dir) { return writeFile(dir, "hello world\n"); },
                 Outcome::ThrowsFormatError},
        // Found by fuzzing: OpenCV's XML parser crashes on some NUL bytes.
        FileCase{"nul_byte",
                 [](const TempDir& dir) { return writeFile(dir, std::string(kSmallCascade).insert(60, 1, '\0')); },
                 Outcome::ThrowsFormatError},
        // Found by fuzzing: OpenCV's XML parser crashes on a file cut after '='.
        FileCase{"cut_after_attribute_equals",
                 [](const TempDir& dir) {
                     return writeFile(dir, "<?xml version=\"1.0\"?>\n<opencv_storage>\n<cascade type_id= \n");
                 },
                 Outcome::ThrowsFormatError},
        // Found by fuzzing: FileStorage raises std::length_error here.
        FileCase{"yaml_empty_key", [](const TempDir& dir) { return writeFile(dir, "%YAML:1.0\na:\n  - { : 1 }\n"); },
                 Outcome::ThrowsFormatError},
        FileCase{"truncated_hog",
                 [](const TempDir& dir) { return writeFile(dir, firstHalf(readText(dataFile(kPedestrians)))); },
                 Outcome::ThrowsFormatError},
        FileCase{"truncated_haar",
                 [](const TempDir& dir) {
                     return writeFile(dir, firstHalf(readText(opencvCascade("haarcascades/haarcascade_fullbody.xml"))));
                 },
                 Outcome::ThrowsFormatError}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

// One classifier loads HOG, then Haar, then HOG again. ASSERT_NE first requires the two models'
// boxes on frame 0 to differ, so each later match shows which cascade is active. The Haar result
// must equal OpenCV's as an ordered vector, while the HOG reload need only give the same set.
TEST(Reload, ReplacesTheCascadeEitherWay)
{
    const std::string haarPath = opencvCascade("haarcascades/haarcascade_fullbody.xml");
    cv::CascadeClassifier haar;
    ASSERT_TRUE(haar.load(haarPath));
    std::vector<cv::Rect> haarFound;
    // Uses kMinNeighbors, as detectOnFirstFrame does, so the comparison after the Haar load has
    // the same arguments on both sides.
    haar.detectMultiScale(videoFrame(0), haarFound, kScaleFactor, kMinNeighbors, 0, kMinSize, kMaxSize);

    CascadeClassifier classifier;
    ASSERT_TRUE(classifier.load(dataFile(kPedestrians)));
    const std::vector<cv::Rect> hogFound = detectOnFirstFrame(classifier);
    ASSERT_NE(asSet(hogFound), asSet(haarFound));
    ASSERT_TRUE(classifier.load(haarPath));
    EXPECT_EQ(detectOnFirstFrame(classifier), haarFound);
    ASSERT_TRUE(classifier.load(dataFile(kPedestrians)));
    EXPECT_EQ(asSet(detectOnFirstFrame(classifier)), asSet(hogFound));
}

}  // namespace
}  // namespace hogcascade::test
