#include "hogcascade/cascade_classifier.hpp"

#include "hog_detector.hpp"
#include "hog_model.hpp"

#include <opencv2/objdetect.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <utility>

namespace hogcascade {

// Exactly one of the two is set once a cascade is loaded.
struct CascadeClassifier::Impl {
    std::optional<detail::HogDetector> hog;
    std::optional<cv::CascadeClassifier> opencv;
};

namespace {

// Grouping eps of 2.4's detectMultiScale.
constexpr double kGroupEps = 0.2;

std::string describe(const std::string& filename, const std::exception& error)
{
    return "cannot read cascade '" + filename + "': " + error.what();
}

// OpenCV 4.6's XML parser crashes on NUL bytes, which no text file has, and
// on text that ends just after an attribute's '=' (a file cut there). Gzip
// files (FileStorage reads those too) are binary and left to it.
void rejectTextOpenCVCrashesOn(const std::string& filename)
{
    std::ifstream in(filename, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() >= 2 && bytes[0] == '\x1f' && bytes[1] == '\x8b')
        return;
    if (bytes.find('\0') != std::string::npos)
        throw CascadeFormatError("cannot read cascade '" + filename + "': it contains NUL bytes");
    const size_t last = bytes.find_last_not_of(" \t\r\n");
    if (last != std::string::npos && bytes[last] == '=')
        throw CascadeFormatError("cannot read cascade '" + filename + "': it ends inside an attribute, cut short");
}

// FileStorage throws on text it cannot parse (a file cut short, say), and
// not always cv::Exception: an empty YAML key gives std::length_error.
bool openStorage(const std::string& filename, cv::FileStorage& storage)
{
    try {
        return storage.open(filename, cv::FileStorage::READ) && storage.isOpened();
    } catch (const std::exception& error) {
        throw CascadeFormatError(describe(filename, error));
    }
}

// OpenCV's own loader, with its exceptions turned into ours.
std::optional<cv::CascadeClassifier> loadWithOpenCV(const std::string& filename)
{
    try {
        cv::CascadeClassifier classifier;
        if (!classifier.load(filename))
            return std::nullopt;
        return classifier;
    } catch (const std::exception& error) {
        throw CascadeFormatError(describe(filename, error));
    }
}

// Our reader guards every access, but FileNode may still assert on input
// nobody foresaw; that must come out as our error too, with the file name.
std::optional<detail::HogModel> readHog(const cv::FileNode& root, const std::string& filename)
{
    try {
        return detail::readHogModel(root);
    } catch (const std::exception& error) {
        throw CascadeFormatError(describe(filename, error));
    }
}

}  // namespace

CascadeClassifier::CascadeClassifier() : impl_(std::make_unique<Impl>()) {}

CascadeClassifier::~CascadeClassifier() = default;

bool CascadeClassifier::load(const std::string& filename)
{
    impl_ = std::make_unique<Impl>();
    std::error_code error;
    if (!std::filesystem::is_regular_file(filename, error))
        return false;
    rejectTextOpenCVCrashesOn(filename);
    cv::FileStorage storage;
    if (!openStorage(filename, storage))
        return false;
    const cv::FileNode root = storage.getFirstTopLevelNode();
    // Both cascade layouts are maps; OpenCV asserts on other roots.
    if (!root.isMap())
        return false;
    if (!detail::isHogCascade(root)) {
        storage.release();
        impl_->opencv = loadWithOpenCV(filename);
        return impl_->opencv.has_value();
    }
    std::optional<detail::HogModel> model = readHog(root, filename);
    if (!model)
        return false;
    impl_->hog.emplace(std::move(*model));
    return true;
}

bool CascadeClassifier::empty() const
{
    return !impl_->hog && !impl_->opencv;
}

void CascadeClassifier::detectMultiScale(cv::InputArray image, std::vector<cv::Rect>& objects,
                                         double scaleFactor, int minNeighbors, int flags, cv::Size minSize,
                                         cv::Size maxSize)
{
    if (impl_->opencv) {
        impl_->opencv->detectMultiScale(image, objects, scaleFactor, minNeighbors, flags, minSize, maxSize);
        return;
    }
    CV_Assert(scaleFactor > 1 && image.depth() == CV_8U);
    // Like 2.4, an empty detector leaves the list as it was.
    if (!impl_->hog)
        return;
    impl_->hog->findCandidates(image.getMat(), objects, scaleFactor, minSize, maxSize);
    cv::groupRectangles(objects, minNeighbors, kGroupEps);
}

}  // namespace hogcascade
