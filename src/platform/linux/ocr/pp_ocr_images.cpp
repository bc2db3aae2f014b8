#include "platform/linux/ocr/pp_ocr_images.h"

#include <QImage>

#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace pilo::ppocr {

namespace {

int roundToStride(double length) {
    const int rounded = static_cast<int>(std::lround(length / kDetectionStride)) * kDetectionStride;
    return std::max(kDetectionStride, rounded);
}

}  // namespace

cv::Mat bgrFromImage(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const cv::Mat view(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()),
                       static_cast<size_t>(rgb.bytesPerLine()));
    cv::Mat bgr;
    cv::cvtColor(view, bgr, cv::COLOR_RGB2BGR);
    return bgr;
}

cv::Size detectionInputSize(cv::Size imageSize) {
    const double scale = std::min(
        1.0, static_cast<double>(kDetectionMaxSide) / std::max(imageSize.width, imageSize.height));
    return {roundToStride(imageSize.width * scale), roundToStride(imageSize.height * scale)};
}

cv::Mat detectionBlob(const cv::Mat& bgr, cv::Size inputSize) {
    cv::Mat resized;
    cv::resize(bgr, resized, inputSize, 0, 0, cv::INTER_LINEAR);
    cv::Mat normalised;
    resized.convertTo(normalised, CV_32FC3, 1.0 / 255);
    // Listed in the order PP-OCR applies them to its BGR input.
    cv::subtract(normalised, cv::Scalar(0.485, 0.456, 0.406), normalised);
    cv::divide(normalised, cv::Scalar(0.229, 0.224, 0.225), normalised);
    return cv::dnn::blobFromImage(normalised);
}

cv::Mat cropLine(const cv::Mat& bgr, const TextBox& box) {
    std::array<cv::Point2f, 4> c = box.corners;
    const cv::Point2f down = c[3] - c[0];
    const cv::Point2f margin = down * kLineMargin;
    c[0] -= margin;
    c[1] -= margin;
    c[2] += margin;
    c[3] += margin;
    const float width = std::max(cv::norm(c[1] - c[0]), cv::norm(c[2] - c[3]));
    const float height = std::max(cv::norm(c[3] - c[0]), cv::norm(c[2] - c[1]));
    const cv::Size size(std::max(1, static_cast<int>(std::lround(width))),
                        std::max(1, static_cast<int>(std::lround(height))));
    const cv::Point2f target[4] = {
        {0, 0},
        {static_cast<float>(size.width), 0},
        {static_cast<float>(size.width), static_cast<float>(size.height)},
        {0, static_cast<float>(size.height)}};
    const cv::Mat transform = cv::getPerspectiveTransform(c.data(), target);
    cv::Mat line;
    cv::warpPerspective(bgr, line, transform, size, cv::INTER_CUBIC, cv::BORDER_REPLICATE);
    // A box much taller than wide holds vertical text; the recognizer reads left to right.
    if (line.rows >= line.cols * 3 / 2) cv::rotate(line, line, cv::ROTATE_90_COUNTERCLOCKWISE);
    return line;
}

int recognitionWidth(cv::Size lineSize) {
    const double scaled =
        std::ceil(static_cast<double>(kLineHeight) * lineSize.width / std::max(1, lineSize.height));
    const int rounded = static_cast<int>(std::ceil(scaled / kLineWidthStep)) * kLineWidthStep;
    return std::clamp(rounded, kLineWidthStep, kMaxLineWidth);
}

cv::Mat recognitionBlob(const std::vector<cv::Mat>& lines, int width) {
    const int sizes[] = {static_cast<int>(lines.size()), 3, kLineHeight, width};
    cv::Mat blob(4, sizes, CV_32F, cv::Scalar(0));
    for (size_t n = 0; n < lines.size(); ++n) {
        const int lineWidth = std::min(width, recognitionWidth(lines[n].size()));
        cv::Mat resized;
        // Small text is scaled up two to four times; cubic keeps the gaps between letters.
        cv::resize(lines[n], resized, cv::Size(lineWidth, kLineHeight), 0, 0, cv::INTER_CUBIC);
        cv::Mat normalised;
        resized.convertTo(normalised, CV_32FC3, 2.0 / 255, -1.0);
        std::vector<cv::Mat> channels;
        cv::split(normalised, channels);
        for (int c = 0; c < 3; ++c) {
            cv::Mat plane(kLineHeight, width, CV_32F, blob.ptr<float>(static_cast<int>(n), c));
            channels[static_cast<size_t>(c)].copyTo(plane(cv::Rect(0, 0, lineWidth, kLineHeight)));
        }
    }
    return blob;
}

}  // namespace pilo::ppocr
