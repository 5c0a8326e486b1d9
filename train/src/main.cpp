// morvatel-train: pseudo-labels, cascade training and evaluation for the
// HOG-feature pedestrian cascade of method 3.
#include "evaluation.hpp"
#include "frames.hpp"
#include "labels.hpp"
#include "trainer.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

// This text is printed after any std::invalid_argument, which parse and the option accessors use
// for usage mistakes.
const char* const kUsage =
    "usage:\n"
    "  morvatel-train labels   --video V --labels CACHE [--end 500]\n"
    "  morvatel-train train    --video V --labels CACHE --pictures LIST --out MODEL.xml\n"
    "                          [--stages 20] [--frames 400] [--positive-step 1] [--scene-step 4]\n"
    "                          [--picture-step 4] [--negatives-per-positive 1] [--min-hit-rate 0.995]\n"
    "                          [--max-weak 200] [--seed 1]\n"
    "                          [--min-cell 8] [--max-cell 24] [--block-step 4]\n"
    "  morvatel-train evaluate --video V --labels CACHE --heldout LIST MODEL.xml...\n";

// Holds the command line split three ways: the command word, --name value pairs keyed without the
// dashes, and the remaining words, which evaluate takes as model paths.
struct Arguments {
    std::string command;
    std::map<std::string, std::string> options;
    std::vector<std::string> rest;

    std::string text(const std::string& name) const
    {
        const auto it = options.find(name);
        if (it == options.end())
            throw std::invalid_argument("missing --" + name);
        return it->second;
    }
    // std::stol and std::stod throw std::invalid_argument on text that is not a number, and main
    // reports that with the usage text. Values out of range throw std::out_of_range instead, which
    // ends with exit status 1.
    long number(const std::string& name, long fallback) const
    {
        const auto it = options.find(name);
        return it == options.end() ? fallback : std::stol(it->second);
    }
    double real(const std::string& name, double fallback) const
    {
        const auto it = options.find(name);
        return it == options.end() ? fallback : std::stod(it->second);
    }
};

Arguments parse(int argc, char** argv)
{
    Arguments args;
    if (argc < 2)
        throw std::invalid_argument("no command");
    args.command = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string word = argv[i];
        // Every word starting with -- takes the next word as its value, even when that word also
        // starts with --. If an option is repeated, the last value wins.
        if (word.rfind("--", 0) == 0) {
            if (i + 1 >= argc)
                throw std::invalid_argument(word + " needs a value");
            args.options[word.substr(2)] = argv[++i];
        } else {
            args.rest.push_back(word);
        }
    }
    return args;
}

int labels(const Arguments& args)
{
    // Labelling always starts at frame 0, so the cache covers training and validation frames up to
    // end. cachedLabels refuses any end beyond kValidationFramesEnd.
    const int end = static_cast<int>(args.number("end", train::kValidationFramesEnd));
    const train::FrameLabels labels = train::cachedLabels(args.text("labels"), args.text("video"), 0, end);
    size_t boxes = 0;
    for (const auto& frame : labels)
        boxes += frame.second.size();
    std::printf("%zu frames, %zu boxes\n", labels.size(), boxes);
    return 0;
}

int trainModel(const Arguments& args)
{
    train::TrainOptions options;
    options.video = args.text("video");
    options.labelCache = args.text("labels");
    options.pictures = train::readList(args.text("pictures"));
    options.output = args.text("out");
    // Each option falls back to the default held in TrainOptions, so leaving a flag out keeps that
    // default.
    options.stages = static_cast<int>(args.number("stages", options.stages));
    options.framesEnd = static_cast<int>(args.number("frames", options.framesEnd));
    options.positiveFrameStep = static_cast<int>(args.number("positive-step", options.positiveFrameStep));
    options.sceneFrameStep = static_cast<int>(args.number("scene-step", options.sceneFrameStep));
    options.pictureStep = static_cast<int>(args.number("picture-step", options.pictureStep));
    options.boost.minHitRate = args.real("min-hit-rate", options.boost.minHitRate);
    options.negativesPerPositive = args.real("negatives-per-positive", options.negativesPerPositive);
    options.boost.maxWeakCount = static_cast<int>(args.number("max-weak", options.boost.maxWeakCount));
    options.seed = static_cast<uint64_t>(args.number("seed", static_cast<long>(options.seed)));
    options.pool.minCell = static_cast<int>(args.number("min-cell", options.pool.minCell));
    options.pool.maxCell = static_cast<int>(args.number("max-cell", options.pool.maxCell));
    options.pool.blockStep = static_cast<int>(args.number("block-step", options.pool.blockStep));
    // When output is set, trainCascade already writes the cascade after each stage; this call
    // writes the final cascade once more.
    const train::TrainedCascade cascade = train::trainCascade(options);
    train::writeCascade(options.output, cascade);
    std::printf("%zu stages written to %s\n", cascade.stages.size(), options.output.c_str());
    return 0;
}

int evaluate(const Arguments& args)
{
    train::EvaluationOptions options;
    options.video = args.text("video");
    options.labelCache = args.text("labels");
    options.heldOutPictures = train::readList(args.text("heldout"));
    if (args.rest.empty())
        throw std::invalid_argument("no model to evaluate");
    std::vector<train::EvaluationFigures> figures;
    for (const std::string& model : args.rest)
        figures.push_back(train::evaluateModel(model, options));
    // The printed range comes from the defaults in EvaluationOptions, 400-499, because no flag
    // changes them.
    std::printf("frames %d-%d of the video, against the pseudo-labels\n%s", options.firstFrame, options.endFrame - 1,
                train::evaluationTable(figures).c_str());
    return 0;
}

}  // namespace

// The exit status is 2 for usage errors and 1 for other failures. FrameGuardError derives from
// std::runtime_error, so a refused frame range exits with 1.
int main(int argc, char** argv)
{
    try {
        const Arguments args = parse(argc, argv);
        if (args.command == "labels")
            return labels(args);
        if (args.command == "train")
            return trainModel(args);
        if (args.command == "evaluate")
            return evaluate(args);
        // An unknown command is treated as a usage error, so the usage text is printed.
        throw std::invalid_argument("unknown command " + args.command);
    } catch (const std::invalid_argument& error) {
        std::cerr << error.what() << "\n" << kUsage;
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "morvatel-train: " << error.what() << "\n";
        return 1;
    }
}
