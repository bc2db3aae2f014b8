#pragma once

#include "platform/linux/ocr/db_postprocess.h"

#include <opencv2/core.hpp>

#include <vector>

class QImage;

// The image side of the PP-OCR models: what goes into the networks and how line images are
// cut out of the screenshot.
namespace pilo::ppocr {

// PP-OCR's usual 960 shrinks a full-HD window's 12-pixel labels to 6 pixels, where the detector
// misses some and merges words; at 1280 all of them were read.
inline constexpr int kDetectionMaxSide = 1280;
inline constexpr int kDetectionStride = 32;
inline constexpr int kLineHeight = 48;
inline constexpr int kLineWidthStep = 8;  // the recognizer's horizontal downsampling
inline constexpr int kMaxLineWidth = 3200;
// The detector's boxes graze ascenders and descenders; with a little more above and below, the
// recognizer keeps the spaces between Latin words it otherwise drops.
inline constexpr float kLineMargin = 0.1f;

// The image as 8-bit BGR, the channel order the models were trained on.
cv::Mat bgrFromImage(const QImage& image);

// A screen of twice the density shows the same words on twice the pixels: the detector may look
// at it twice as large, but never at more than this.
inline constexpr double kMaxDetectionDensity = 3;
// One pass of the detector sees at most kDetectionMaxSide² pixels, which bounds its memory; a
// larger image is read in tiles of at most kDetectionMaxSide a side that overlap by this much,
// so a line cut by one tile's edge lies whole in its neighbour.
inline constexpr int kDetectionTileOverlap = 128;

// How the image goes into the detector: scaled (the longer side at most kDetectionMaxSide per
// unit of density) to `scaled`, then laid out in tiles of `tile` (multiples of
// kDetectionStride, padded with the image's edge) starting at `origins`. Each side is stretched
// to its nearest multiple of the stride when that changes it by little, and padded otherwise,
// so a thin line keeps its proportions. Of the area two tiles share, each one's result counts
// on its own half (`owned`, in the scaled image), away from the edge where it lacks context.
struct DetectionPlan {
    cv::Size scaled;
    cv::Size tile;
    std::vector<cv::Point> origins;
    std::vector<cv::Rect> owned;
};
DetectionPlan detectionPlan(cv::Size imageSize, double density = 1);

// 1 × 3 × tile.height × tile.width for the tile at `origin` of the scaled image, normalised with
// the ImageNet mean and deviation the detector was trained with.
cv::Mat detectionBlob(const cv::Mat& scaled, cv::Size tile, cv::Point origin);

// The line straightened out of the image, with kLineMargin of its height added above and below;
// upright even when the box is taller than wide.
cv::Mat cropLine(const cv::Mat& bgr, const TextBox& box);

// The line's width once scaled to kLineHeight, rounded up to kLineWidthStep, capped.
int recognitionWidth(cv::Size lineSize);

// N × 3 × kLineHeight × width: each line scaled to the height, normalised to -1…1 and padded on
// the right with zeros (mid grey), as the recognizer was trained.
cv::Mat recognitionBlob(const std::vector<cv::Mat>& lines, int width);

}  // namespace pilo::ppocr
