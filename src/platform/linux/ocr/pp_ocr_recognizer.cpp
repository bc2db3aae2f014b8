#include "platform/linux/ocr/pp_ocr_recognizer.h"

#include "platform/linux/ocr/ctc_decoder.h"
#include "platform/linux/ocr/db_postprocess.h"
#include "platform/linux/ocr/pp_ocr_images.h"
#include "service/gateway_error.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <opencv2/dnn.hpp>

#include <algorithm>
#include <mutex>
#include <numeric>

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
// Lines run together when the widest is at most this much wider than the narrowest (padding
// costs as much as text), up to a total width that bounds the batch's memory (about 25 MB per
// 1000 columns); larger batches were not measurably faster.
constexpr double kBatchWidthSpread = 1.3;
constexpr int kBatchTotalWidth = 2048;
constexpr int kBatchMaxLines = 8;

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
        // Both cores of the machines we target; the user is waiting for this result.
        cv::setNumThreads(2);
        detector_ = loadNet(detection);
        // The converted graph has its convolutions folded already; OpenCV's own fusion then
        // saves nothing but costs about 140 ms each time the input size changes.
        detector_.enableFusion(false);
        recognizer_ = loadNet(recognition);
    }

    std::vector<RecognizedText> recognize(const QImage& image) override {
        if (image.isNull() || image.width() < 1 || image.height() < 1) return {};
        const std::lock_guard lock(mutex_);
        try {
            const cv::Mat bgr = withBorder(bgrFromImage(image));
            std::vector<TextBox> boxes = detect(bgr);
            releaseDetectorMemory();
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
        } catch (const cv::Exception&) {
            throw GatewayError(kRecognitionFailed);
        }
    }

  private:
    // OpenCV keeps every layer's output for the last input size: about 170 MB after a full-HD
    // window. A forward pass at the smallest size gives that back; the next image of another
    // size sets the layers up again either way.
    void releaseDetectorMemory() {
        const int sizes[] = {1, 3, kDetectionStride, kDetectionStride};
        detector_.setInput(cv::Mat(4, sizes, CV_32F, cv::Scalar(0)));
        detector_.forward();
    }

    std::vector<TextBox> detect(const cv::Mat& bgr) {
        const cv::Size inputSize = detectionInputSize(bgr.size());
        detector_.setInput(detectionBlob(bgr, inputSize));
        const cv::Mat output = detector_.forward();
        // 1 × 1 × H × W probabilities.
        const cv::Mat probability(output.size[2], output.size[3], CV_32F,
                                  const_cast<float*>(output.ptr<float>()));
        return boxesFromProbabilityMap(probability, bgr.size());
    }

    // The lines in batches of similar width, so that little of each batch is padding.
    std::vector<DecodedLine> read(const std::vector<cv::Mat>& lines) {
        std::vector<DecodedLine> decoded(lines.size());
        std::vector<size_t> order(lines.size());
        std::iota(order.begin(), order.end(), size_t{0});
        std::vector<int> widths(lines.size());
        for (size_t i = 0; i < lines.size(); ++i) widths[i] = recognitionWidth(lines[i].size());
        std::sort(order.begin(), order.end(),
                  [&](size_t a, size_t b) { return widths[a] < widths[b]; });
        size_t start = 0;
        while (start < order.size()) {
            size_t end = start + 1;
            while (end < order.size() && end - start < kBatchMaxLines &&
                   widths[order[end]] <= widths[order[start]] * kBatchWidthSpread &&
                   widths[order[end]] * static_cast<int>(end - start + 1) <= kBatchTotalWidth) {
                ++end;
            }
            std::vector<cv::Mat> batch;
            for (size_t k = start; k < end; ++k) batch.push_back(lines[order[k]]);
            const int width = widths[order[end - 1]];
            recognizer_.setInput(recognitionBlob(batch, width));
            const cv::Mat scores = recognizer_.forward();
            // N × steps × classes probabilities.
            if (scores.dims != 3 || scores.size[2] != alphabet_.size()) {
                throw GatewayError(kRecognitionFailed);
            }
            const size_t perLine = static_cast<size_t>(scores.size[1]) * scores.size[2];
            for (size_t k = start; k < end; ++k) {
                const float* first = scores.ptr<float>(static_cast<int>(k - start));
                decoded[order[k]] = decodeCtcGreedy({first, perLine}, alphabet_);
            }
            start = end;
        }
        return decoded;
    }

    std::mutex mutex_;
    QStringList alphabet_;
    cv::dnn::Net detector_;
    cv::dnn::Net recognizer_;
};

}  // namespace

std::unique_ptr<TextRecognizer> makePpOcrRecognizer(const QString& modelsFolder) {
    return std::make_unique<PpOcrRecognizer>(modelsFolder);
}

}  // namespace pilo
