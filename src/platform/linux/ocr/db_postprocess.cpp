/*
 * Turns the detector's probability map into text-line boxes and puts them in reading order. Pixels
 * above the threshold form contours. Each contour's minimal rotated rectangle is filtered by size
 * and by the map's mean probability inside it, grown outwards to undo the detector's shrinking,
 * then scaled and clamped to the image. orderedCorners gives every box the same corner order,
 * which rowTolerance, centreY and the row sort rely on.
 */
#include "platform/linux/ocr/db_postprocess.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace pilo::ppocr {

namespace {

// Mean probability inside the rotated box, measured on the map.
float boxScore(const cv::Mat& probability, const std::array<cv::Point2f, 4>& corners) {
    cv::Rect bounds = cv::boundingRect(std::vector<cv::Point2f>(corners.begin(), corners.end()));
    bounds &= cv::Rect(0, 0, probability.cols, probability.rows);
    // A box lying wholly outside the map scores 0, so any positive box threshold drops it.
    if (bounds.empty()) return 0;
    cv::Mat mask = cv::Mat::zeros(bounds.size(), CV_8U);
    std::vector<cv::Point> polygon;
    for (const auto& corner : corners) {
        // Corners are shifted into the cropped region's coordinates, since the mask covers only
        // bounds.
        polygon.emplace_back(cvRound(corner.x) - bounds.x, cvRound(corner.y) - bounds.y);
    }
    cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{polygon}, cv::Scalar(1));
    return static_cast<float>(cv::mean(probability(bounds), mask)[0]);
}

std::array<cv::Point2f, 4> cornersOf(const cv::RotatedRect& rect) {
    std::array<cv::Point2f, 4> corners;
    rect.points(corners.data());
    return orderedCorners(corners);
}

double rowTolerance(const TextBox& a, const TextBox& b) {
    // Height is the left edge, from the top-left to the bottom-left corner.
    auto height = [](const TextBox& box) { return cv::norm(box.corners[3] - box.corners[0]); };
    // Two boxes share a row when their centres differ by less than half the shorter box's height;
    // e.g. heights 20 and 30 give a tolerance of 10.
    return 0.5 * std::min(height(a), height(b));
}

double centreY(const TextBox& box) {
    return (box.corners[0].y + box.corners[1].y + box.corners[2].y + box.corners[3].y) / 4.0;
}

}  // namespace

std::array<cv::Point2f, 4> orderedCorners(const std::array<cv::Point2f, 4>& corners) {
    std::array<cv::Point2f, 4> byX = corners;
    std::sort(byX.begin(), byX.end(),
              [](const cv::Point2f& a, const cv::Point2f& b) { return a.x < b.x; });
    // The two leftmost corners are the left edge; the upper one of each edge comes first.
    cv::Point2f leftTop = byX[0], leftBottom = byX[1];
    if (leftBottom.y < leftTop.y) std::swap(leftTop, leftBottom);
    cv::Point2f rightTop = byX[2], rightBottom = byX[3];
    if (rightBottom.y < rightTop.y) std::swap(rightTop, rightBottom);
    return {leftTop, rightTop, rightBottom, leftBottom};
}

std::vector<TextBox> boxesFromProbabilityMap(const cv::Mat& probability, cv::Size imageSize,
                                             const DbParameters& parameters) {
    CV_Assert(probability.type() == CV_32F);
    cv::Mat text;
    cv::compare(probability, parameters.threshold, text, cv::CMP_GT);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(text, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);

    const float scaleX = static_cast<float>(imageSize.width) / probability.cols;
    const float scaleY = static_cast<float>(imageSize.height) / probability.rows;
    std::vector<TextBox> boxes;
    // Only the first maxCandidates contours are examined, in the order findContours returns them.
    const size_t count = std::min(contours.size(), static_cast<size_t>(parameters.maxCandidates));
    for (size_t i = 0; i < count; ++i) {
        const cv::RotatedRect core = cv::minAreaRect(contours[i]);
        if (std::min(core.size.width, core.size.height) < parameters.minSize) continue;
        const auto coreCorners = cornersOf(core);
        const float score = boxScore(probability, coreCorners);
        if (score < parameters.boxThreshold) continue;

        // Offsetting a rectangle outwards by d makes it d larger on every side.
        const double area = static_cast<double>(core.size.width) * core.size.height;
        const double perimeter = 2.0 * (core.size.width + core.size.height);
        // E.g. a 100 × 10 core with ratio 1.5: area 1000 × 1.5 / perimeter 220 ≈ 6.8, so it grows
        // to about 113.6 × 23.6.
        const auto distance = static_cast<float>(area * parameters.unclipRatio / perimeter);
        const cv::RotatedRect grown(
            core.center,
            cv::Size2f(core.size.width + 2 * distance, core.size.height + 2 * distance),
            core.angle);
        if (std::min(grown.size.width, grown.size.height) < parameters.minSize + 2) continue;

        TextBox box{cornersOf(grown), score};
        for (auto& corner : box.corners) {
            // Scaling maps map pixels back to image pixels; e.g. a 640-wide map for a 1280-wide
            // image doubles every x.
            corner.x = std::clamp(corner.x * scaleX, 0.0f, static_cast<float>(imageSize.width));
            corner.y = std::clamp(corner.y * scaleY, 0.0f, static_cast<float>(imageSize.height));
        }
        boxes.push_back(box);
    }
    return boxes;
}

void sortReadingOrder(std::vector<TextBox>& boxes) {
    std::stable_sort(boxes.begin(), boxes.end(),
                     [](const TextBox& a, const TextBox& b) { return centreY(a) < centreY(b); });
    // Neighbours on one row may come out of the vertical sort in either order.
    for (size_t i = 1; i < boxes.size(); ++i) {
        // An insertion pass: each box moves left past earlier boxes on its row whose top-left
        // corner lies further right. It stops at the first box on another row or one already to
        // its left.
        for (size_t j = i; j > 0; --j) {
            const TextBox& upper = boxes[j - 1];
            const TextBox& lower = boxes[j];
            const bool sameRow =
                std::abs(centreY(lower) - centreY(upper)) < rowTolerance(upper, lower);
            if (!sameRow || lower.corners[0].x >= upper.corners[0].x) break;
            std::swap(boxes[j - 1], boxes[j]);
        }
    }
}

}  // namespace pilo::ppocr
