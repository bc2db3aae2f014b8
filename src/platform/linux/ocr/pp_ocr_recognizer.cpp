#include "platform/linux/ocr/pp_ocr_recognizer.h"

#include "platform/gateway_error.h"
#include "platform/linux/ocr/ctc_decoder.h"
#include "platform/linux/ocr/db_postprocess.h"
#include "platform/linux/ocr/huge_page_allocator.h"
#include "platform/linux/ocr/pp_ocr_images.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <exception>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

namespace pilo {

namespace {

using namespace ppocr;

const QString kDomain = QStringLiteral("PiloOcr");
const QString kRecognitionFailed = QStringLiteral("文字识别失败，请重新选择区域。");

// Text that touches the selection's edge is found and read like any other once the image has
// a margin of its own edge colour; small selections are then no longer stretched to the
// detector's 32-pixel minimum.
constexpr int kBorder = 16;

cv::Mat withBorder(const cv::Mat& bgr) {
    cv::Mat edges;
    cv::hconcat(bgr.col(0), bgr.col(bgr.cols - 1), edges);
    cv::Mat rows;
    cv::hconcat(bgr.row(0).t(), bgr.row(bgr.rows - 1).t(), rows);
    cv::vconcat(edges, rows, edges);
    cv::Mat bordered;
    cv::copyMakeBorder(bgr, bordered, kBorder, kBorder, kBorder, kBorder, cv::BORDER_CONSTANT,
                       cv::mean(edges));
    return bordered;
}

// Below this mean probability a decoded line is noise read as text.
constexpr float kMinLineConfidence = 0.5f;

// The cores of the machines we target; the user is waiting for this result. The detector's
// large feature maps share well among OpenCV's threads; the recognizer's 48-row ones do not
// (two threads on one network were slower than one here), so the lines are read by one network
// per core instead, side by side, each on one thread.
constexpr int kCores = 2;

// OpenCV's thread count for the scope, restored after.
class OpenCvThreads {
  public:
    explicit OpenCvThreads(int count) : previous_(cv::getNumThreads()) { cv::setNumThreads(count); }
    ~OpenCvThreads() { cv::setNumThreads(previous_); }
    OpenCvThreads(const OpenCvThreads&) = delete;
    OpenCvThreads& operator=(const OpenCvThreads&) = delete;

  private:
    int previous_;
};

Error missingModel(const QString& path) {
    return Error(kDomain, 1, QStringLiteral("找不到文字识别模型“%1”，请重新安装墨舟。").arg(path));
}

Error unloadableModel(const QString& path) {
    return Error(kDomain, 2,
                 QStringLiteral("无法加载文字识别模型“%1”，请重新安装墨舟。").arg(path));
}

QString existingFile(const QString& folder, const QString& name) {
    const QString path = QDir(folder).filePath(name);
    if (!QFileInfo(path).isFile()) throw missingModel(path);
    return path;
}

cv::dnn::Net loadNet(const QString& path) {
    try {
        cv::dnn::Net net = cv::dnn::readNetFromONNX(QFile::encodeName(path).toStdString());
        if (net.empty()) throw unloadableModel(path);
        net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
        net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
        return net;
    } catch (const cv::Exception&) {
        throw unloadableModel(path);
    }
}

// The box in the bordered image, as bounds of the original image.
Rect normalisedBounds(const TextBox& box, QSize image) {
    const double width = image.width(), height = image.height();
    auto x = [&](float value) { return std::clamp<double>(value - kBorder, 0, width); };
    auto y = [&](float value) { return std::clamp<double>(value - kBorder, 0, height); };
    double minX = width, maxX = 0, minY = height, maxY = 0;
    for (const auto& corner : box.corners) {
        minX = std::min(minX, x(corner.x));
        maxX = std::max(maxX, x(corner.x));
        minY = std::min(minY, y(corner.y));
        maxY = std::max(maxY, y(corner.y));
    }
    // The image's rows run downwards; the bounds' y runs up from the bottom edge.
    return Rect(minX / width, (height - maxY) / height, (maxX - minX) / width,
                (maxY - minY) / height);
}

class PpOcrRecognizer final : public TextRecognizer {
  public:
    explicit PpOcrRecognizer(const QString& folder) {
        const QString detection = existingFile(folder, ppOcrFiles::kDetectionModel);
        const QString recognition = existingFile(folder, ppOcrFiles::kRecognitionModel);
        const QString keys = existingFile(folder, ppOcrFiles::kKeyList);
        alphabet_ = loadCtcAlphabet(keys);
        if (alphabet_.isEmpty()) throw unloadableModel(keys);
        HugePageAllocator::install();
        cv::setNumThreads(kCores);
        detector_ = loadNet(detection);
        // The converted graph has its convolutions folded already; OpenCV's own fusion then
        // saves nothing but costs about 140 ms each time the input size changes.
        detector_.enableFusion(false);
        for (cv::dnn::Net& reader : readers_) reader = loadNet(recognition);
    }

    std::vector<RecognizedText> recognize(const QImage& image) override {
        if (image.isNull() || image.width() < 1 || image.height() < 1) return {};
        const std::lock_guard lock(mutex_);
        try {
            const cv::Mat bgr = withBorder(bgrFromImage(image));
            std::vector<TextBox> boxes = detect(bgr, image.devicePixelRatio());
            sortReadingOrder(boxes);
            std::vector<cv::Mat> lines;
            lines.reserve(boxes.size());
            for (const auto& box : boxes) lines.push_back(cropLine(bgr, box));
            const std::vector<DecodedLine> decoded = read(lines);
            std::vector<RecognizedText> result;
            for (size_t i = 0; i < boxes.size(); ++i) {
                const QString text = decoded[i].text.trimmed();
                if (text.isEmpty() || decoded[i].confidence < kMinLineConfidence) continue;
                result.push_back({text, normalisedBounds(boxes[i], image.size())});
            }
            return result;
        } catch (const GatewayError&) {
            throw;
        } catch (...) {
            // OpenCV's errors, and anything else (out of memory): the same sentence for the user.
            throw GatewayError(kRecognitionFailed);
        }
    }

  private:
    // OpenCV keeps every layer's output for the last input size: about 170 MB after a full-HD
    // window. A forward pass at the smallest size gives that back; the next image of another
    // size sets the layers up again either way, and in huge pages the memory comes back quickly.
    void releaseDetectorMemory() {
        const int sizes[] = {1, 3, kDetectionStride, kDetectionStride};
        detector_.setInput(cv::Mat(4, sizes, CV_32F, cv::Scalar(0)));
        detector_.forward();
    }

    std::vector<TextBox> detect(const cv::Mat& bgr, double density) {
        const DetectionPlan plan = detectionPlan(bgr.size(), density);
        cv::Mat scaled;
        if (plan.scaled == bgr.size()) {
            scaled = bgr;
        } else {
            cv::resize(bgr, scaled, plan.scaled, 0, 0, cv::INTER_LINEAR);
        }
        cv::Mat probability(plan.scaled, CV_32F);
        for (size_t i = 0; i < plan.origins.size(); ++i) {
            detector_.setInput(detectionBlob(scaled, plan.tile, plan.origins[i]));
            const cv::Mat output = detector_.forward();
            // 1 × 1 × H × W probabilities, one per input pixel.
            cv::Mat tile(output.size[2], output.size[3], CV_32F,
                         const_cast<float*>(output.ptr<float>()));
            if (tile.size() != plan.tile) cv::resize(tile, tile, plan.tile);
            const cv::Rect owned = plan.owned[i];
            tile(owned - plan.origins[i]).copyTo(probability(owned));
        }
        std::vector<TextBox> boxes = boxesFromProbabilityMap(probability, bgr.size());
        releaseDetectorMemory();
        return boxes;
    }

    // The lines shared among the readers, longest first to the one with the least width so far,
    // so that they finish together.
    std::vector<DecodedLine> read(const std::vector<cv::Mat>& lines) {
        std::vector<DecodedLine> decoded(lines.size());
        std::vector<int> widths(lines.size());
        for (size_t i = 0; i < lines.size(); ++i) widths[i] = recognitionWidth(lines[i].size());
        std::vector<size_t> order(lines.size());
        std::iota(order.begin(), order.end(), size_t{0});
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return widths[a] > widths[b]; });
        std::array<std::vector<size_t>, kCores> shares;
        std::array<long, kCores> load{};
        for (const size_t i : order) {
            const auto least = std::min_element(load.begin(), load.end()) - load.begin();
            shares[static_cast<size_t>(least)].push_back(i);
            load[static_cast<size_t>(least)] += widths[i];
        }

        const OpenCvThreads oneEach(1);
        std::array<std::exception_ptr, kCores> failures;
        {
            std::vector<std::jthread> helpers;
            for (size_t k = 1; k < shares.size(); ++k) {
                if (shares[k].empty()) continue;
                helpers.emplace_back([&, k] {
                    try {
                        readShare(readers_[k], shares[k], lines, widths, decoded);
                    } catch (...) {
                        failures[k] = std::current_exception();
                    }
                });
            }
            readShare(readers_[0], shares[0], lines, widths, decoded);
        }
        for (const std::exception_ptr& failure : failures) {
            if (failure) std::rethrow_exception(failure);
        }
        return decoded;
    }

    // One line at a time: nothing is padding, and larger batches were not faster.
    void readShare(cv::dnn::Net& reader, const std::vector<size_t>& share,
                   const std::vector<cv::Mat>& lines, const std::vector<int>& widths,
                   std::vector<DecodedLine>& decoded) const {
        for (const size_t i : share) {
            reader.setInput(recognitionBlob({lines[i]}, widths[i]));
            const cv::Mat scores = reader.forward();
            // 1 × steps × classes probabilities.
            if (scores.dims != 3 || scores.size[2] != alphabet_.size()) {
                throw GatewayError(kRecognitionFailed);
            }
            const size_t perLine = static_cast<size_t>(scores.size[1]) * scores.size[2];
            decoded[i] = decodeCtcGreedy({scores.ptr<float>(0), perLine}, alphabet_);
        }
    }

    std::mutex mutex_;
    QStringList alphabet_;
    cv::dnn::Net detector_;
    std::array<cv::dnn::Net, kCores> readers_;
};

}  // namespace

std::unique_ptr<TextRecognizer> makePpOcrRecognizer(const QString& modelsFolder) {
    return std::make_unique<PpOcrRecognizer>(modelsFolder);
}

}  // namespace pilo
