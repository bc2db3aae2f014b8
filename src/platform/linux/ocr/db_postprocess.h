#pragma once

#include <opencv2/core.hpp>

#include <array>
#include <vector>

namespace pilo::ppocr {

// A text line found by the detector: a rotated rectangle's corners, clockwise from the top-left
// corner, in the coordinates of the image the boxes were scaled to.
struct TextBox {
    std::array<cv::Point2f, 4> corners;
    float score = 0;
};

struct DbParameters {
    float threshold = 0.3f;     // pixels above it are text
    float boxThreshold = 0.6f;  // a box is kept when its mean probability reaches it
    float unclipRatio = 1.5f;   // the detector shrinks lines; grow by area × ratio / perimeter
    float minSize = 3;          // shorter sides than this are specks, not text
    int maxCandidates = 1000;
};

// The boxes of a DB probability map (CV_32F, values 0…1), scaled from the map's size to
// imageSize.
std::vector<TextBox> boxesFromProbabilityMap(const cv::Mat& probability, cv::Size imageSize,
                                             const DbParameters& parameters = {});

// Reading order: top to bottom, and left to right among boxes that share a row.
void sortReadingOrder(std::vector<TextBox>& boxes);

// The box's corners clockwise from the top-left one, whatever order they came in.
std::array<cv::Point2f, 4> orderedCorners(const std::array<cv::Point2f, 4>& corners);

}  // namespace pilo::ppocr
