/*
 * Runs the trainer end to end on a small setup. The same options run twice must write
 * byte-identical XML, and the public engine must load that file. The second test evaluates the
 * committed model on the test video and the held-out pictures. It formats the figures with
 * evaluationTable and parses both that table and the README with firstColumn, so the README's
 * table has to use the same fixed layout. TempDir owns a fresh directory for outputs and the label
 * cache and deletes it when destroyed.
 */
#include "evaluation.hpp"
#include "trainer.hpp"

#include <hogcascade/cascade_classifier.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // Copies every byte of the file; if the file cannot be opened, nothing is inserted and the
    // result is an empty string.
    text << in.rdbuf();
    return text.str();
}

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "train-run-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a mutable
        // string.
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temp dir");
        path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        // The error code overload keeps the destructor from throwing when removal fails.
        fs::remove_all(path_, ignored);
    }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

// Two stages on a small pool and a tenth of the training frames: enough to
// run every part of the trainer in well under a minute.
train::TrainOptions tinyRun(const TempDir& dir, const std::string& output)
{
    train::TrainOptions options;
    options.video = TRAIN_TEST_VIDEO;
    options.labelCache = dir / "labels.txt";
    const auto pictures = train::readList(std::string(TRAIN_MODELS_DIR) + "/pictures-train.txt");
    // Takes the first two entries, so the list must hold at least two.
    options.pictures.assign(pictures.begin(), pictures.begin() + 2);
    options.output = output;
    options.stages = 2;
    options.framesEnd = 40;
    options.sceneFrameStep = 8;
    options.pool = {8, 12, 4, 8};
    return options;
}

TEST(TinyTraining, SameSeedGivesTheSameFileAndTheEngineLoadsIt)
{
    const TempDir dir;
    // Both runs share the label cache in dir; only the output file differs.
    const auto first = train::trainCascade(tinyRun(dir, dir / "first.xml"));
    train::trainCascade(tinyRun(dir, dir / "second.xml"));
    EXPECT_EQ(first.stages.size(), 2u);
    const std::string text = readText(dir / "first.xml");
    // Byte equality of the two files is what shows that training is deterministic.
    EXPECT_EQ(text, readText(dir / "second.xml"));

    hogcascade::CascadeClassifier engine;
    ASSERT_TRUE(engine.load(dir / "first.xml"));
    EXPECT_FALSE(engine.empty());
}

// "name  value..." rows of the evaluation table, first value only.
std::map<std::string, std::string> firstColumn(const std::string& table)
{
    std::map<std::string, std::string> rows;
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
        // The first 28 characters hold the row name, padded with spaces; shorter lines cannot
        // carry a value and are skipped.
        if (line.size() <= 28)
            continue;
        std::string name = line.substr(0, 28);
        // Trims trailing spaces; an all-space name becomes empty, since npos + 1 wraps to 0.
        name.erase(name.find_last_not_of(' ') + 1);
        std::istringstream values(line.substr(28));
        std::string value;
        // Only the first token after column 28 is kept, e.g. "recall" padded to 28 and then "0.5
        // 0.4" gives rows["recall"] = "0.5".
        if (values >> value)
            rows[name] = value;
    }
    return rows;
}

// The figures are deterministic, so the README must record exactly what
// the committed model gives (all but the time).
TEST(CommittedModel, GivesTheFiguresItsReadmeRecords)
{
    const TempDir dir;
    train::EvaluationOptions options;
    options.video = TRAIN_TEST_VIDEO;
    options.labelCache = dir / "labels.txt";
    options.heldOutPictures = train::readList(std::string(TRAIN_MODELS_DIR) + "/pictures-heldout.txt");
    const auto figures = train::evaluateModel(std::string(TRAIN_MODELS_DIR) + "/hogcascade_pedestrians.xml", options);
    const auto measured = firstColumn(train::evaluationTable({figures}));
    const auto recorded = firstColumn(readText(std::string(TRAIN_MODELS_DIR) + "/README.md"));
    // The time row is left out of this list, as the comment above notes.
    for (const char* row : {"frames", "boxes per frame", "raw candidates per frame", "labels", "matched (IoU >= 0.5)",
                            "recall", "precision", "held-out pictures", "false boxes on pictures"}) {
        ASSERT_TRUE(recorded.count(row)) << row << " is not in the README";
        EXPECT_EQ(measured.at(row), recorded.at(row)) << row;
    }
}

}  // namespace
