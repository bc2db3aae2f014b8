#include "platform/linux/ocr/pp_ocr_images.h"

#include <QImage>

#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace pilo::ppocr {

namespace {

// Within this, stretching a side to the stride costs the detector nothing; beyond it a thin
// line squashed to a third of its height loses the middle of its words.
constexpr double kMaxStretch = 0.05;

int ceilToStride(int length) {
    return std::max(1, (length + kDetectionStride - 1) / kDetectionStride) * kDetectionStride;
}

// The side's length once scaled, and what the detector gets: stretched to the nearest multiple
// of the stride, or kept and padded up to the next one.
std::pair<int, int> sideLength(int length, double scale) {
    const double scaled = length * scale;
    const int nearest =
        std::max(kDetectionStride,
                 static_cast<int>(std::lround(scaled / kDetectionStride)) * kDetectionStride);
    if (std::abs(nearest - scaled) <= kMaxStretch * scaled) return {nearest, nearest};
    const int kept = std::max(1, static_cast<int>(std::lround(scaled)));
    return {kept, ceilToStride(kept)};
}

// Tiles along one side: as few as cover it, all of one length, overlapping by at least
// kDetectionTileOverlap.
std::vector<int> tileStarts(int length, int padded, bool whole, int& tileLength) {
    if (whole || padded <= kDetectionMaxSide) {
        tileLength = padded;
        return {0};
    }
    const int step = kDetectionMaxSide - kDetectionTileOverlap;
    const int count = (length - kDetectionTileOverlap + step - 1) / step;
    tileLength = ceilToStride((length + (count - 1) * kDetectionTileOverlap + count - 1) / count);
    std::vector<int> starts;
    for (int i = 0; i < count; ++i) {
        starts.push_back(
            std::min(i * (tileLength - kDetectionTileOverlap), std::max(0, length - tileLength)));
    }
    return starts;
}

// Where each tile's part ends: the middle of what it shares with the next one.
std::vector<int> ownedEnds(const std::vector<int>& starts, int tileLength, int length) {
    std::vector<int> ends;
    for (size_t i = 0; i + 1 < starts.size(); ++i) {
        ends.push_back((starts[i + 1] + starts[i] + tileLength) / 2);
    }
    ends.push_back(length);
    return ends;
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

DetectionPlan detectionPlan(cv::Size imageSize, double density) {
    const double maxSide = kDetectionMaxSide * std::clamp(density, 1.0, kMaxDetectionDensity);
    const double scale = std::min(1.0, maxSide / std::max({imageSize.width, imageSize.height, 1}));
    const auto [width, paddedWidth] = sideLength(imageSize.width, scale);
    const auto [height, paddedHeight] = sideLength(imageSize.height, scale);
    DetectionPlan plan;
    plan.scaled = {width, height};
    // What bounds the detector's memory is the area: a long thin line goes in whole.
    const bool whole = static_cast<double>(paddedWidth) * paddedHeight <=
                       static_cast<double>(kDetectionMaxSide) * kDetectionMaxSide;
    const std::vector<int> xs = tileStarts(width, paddedWidth, whole, plan.tile.width);
    const std::vector<int> ys = tileStarts(height, paddedHeight, whole, plan.tile.height);
    const std::vector<int> xEnds = ownedEnds(xs, plan.tile.width, width);
    const std::vector<int> yEnds = ownedEnds(ys, plan.tile.height, height);
    for (size_t row = 0; row < ys.size(); ++row) {
        const int top = row == 0 ? 0 : yEnds[row - 1];
        for (size_t column = 0; column < xs.size(); ++column) {
            const int left = column == 0 ? 0 : xEnds[column - 1];
            plan.origins.emplace_back(xs[column], ys[row]);
            plan.owned.emplace_back(left, top, xEnds[column] - left, yEnds[row] - top);
        }
    }
    return plan;
}

cv::Mat detectionBlob(const cv::Mat& scaled, cv::Size tile, cv::Point origin) {
    const cv::Rect inside = cv::Rect(origin, tile) & cv::Rect(0, 0, scaled.cols, scaled.rows);
    cv::Mat padded;
    cv::copyMakeBorder(scaled(inside), padded, 0, tile.height - inside.height, 0,
                       tile.width - inside.width, cv::BORDER_REPLICATE);
    cv::Mat normalised;
    padded.convertTo(normalised, CV_32FC3, 1.0 / 255);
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
