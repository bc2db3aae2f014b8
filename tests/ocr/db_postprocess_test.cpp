#include "platform/linux/ocr/db_postprocess.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <QString>

namespace pilo::ppocr {
namespace {

cv::Mat emptyMap(int width, int height) {
    return cv::Mat::zeros(height, width, CV_32F);
}

void fill(cv::Mat& map, cv::Rect area, float probability) {
    map(area).setTo(cv::Scalar(probability));
}

// The unclip distance of a w × h rectangle: area × 1.5 / perimeter.
double unclipDistance(double width, double height) {
    return width * height * 1.5 / (2 * (width + height));
}

TEST(DbPostprocess, GrowsALineByTheUnclipDistanceAndScalesToTheImage) {
    cv::Mat map = emptyMap(200, 100);
    fill(map, cv::Rect(20, 40, 100, 12), 0.9f);

    const auto boxes = boxesFromProbabilityMap(map, cv::Size(400, 200));

    ASSERT_EQ(boxes.size(), 1u);
    // The contour runs through the outer pixels' centres: 99 × 11.
    const double d = unclipDistance(99, 11);
    const TextBox& box = boxes[0];
    EXPECT_NEAR(box.score, 0.9, 1e-4);
    EXPECT_NEAR(box.corners[0].x, 2 * (20 - d), 1.0);  // top-left
    EXPECT_NEAR(box.corners[0].y, 2 * (40 - d), 1.0);
    EXPECT_NEAR(box.corners[2].x, 2 * (119 + d), 1.0);  // bottom-right
    EXPECT_NEAR(box.corners[2].y, 2 * (51 + d), 1.0);
    EXPECT_NEAR(box.corners[1].x, box.corners[2].x, 1.0);  // top-right above bottom-right
    EXPECT_NEAR(box.corners[3].y, box.corners[2].y, 1.0);  // bottom-left beside bottom-right
}

TEST(DbPostprocess, DropsWeakRegionsAndSpecks) {
    const struct {
        const char* name;
        cv::Rect area;
        float probability;
        size_t boxes;
    } cases[] = {
        {"strong line", {10, 10, 60, 10}, 0.8f, 1},
        {"above the pixel threshold, below the box score", {10, 10, 60, 10}, 0.5f, 0},
        {"below the pixel threshold", {10, 10, 60, 10}, 0.25f, 0},
        {"speck of 2 × 2 pixels", {30, 30, 2, 2}, 0.95f, 0},
    };
    for (const auto& c : cases) {
        cv::Mat map = emptyMap(100, 60);
        fill(map, c.area, c.probability);
        EXPECT_EQ(boxesFromProbabilityMap(map, map.size()).size(), c.boxes) << c.name;
    }
}

TEST(DbPostprocess, BoxesStayInsideTheImage) {
    cv::Mat map = emptyMap(100, 40);
    fill(map, cv::Rect(0, 0, 100, 12), 0.9f);

    const auto boxes = boxesFromProbabilityMap(map, map.size());

    ASSERT_EQ(boxes.size(), 1u);
    for (const auto& corner : boxes[0].corners) {
        EXPECT_GE(corner.x, 0);
        EXPECT_LE(corner.x, 100);
        EXPECT_GE(corner.y, 0);
        EXPECT_LE(corner.y, 40);
    }
}

TEST(DbPostprocess, TiltedLineKeepsItsCornersInReadingOrder) {
    cv::Mat map = emptyMap(200, 200);
    const cv::RotatedRect line(cv::Point2f(100, 100), cv::Size2f(120, 14), -10);
    cv::Point2f points[4];
    line.points(points);
    std::vector<cv::Point> polygon(points, points + 4);
    cv::fillConvexPoly(map, polygon, cv::Scalar(0.9));

    const auto boxes = boxesFromProbabilityMap(map, map.size());

    ASSERT_EQ(boxes.size(), 1u);
    const auto& c = boxes[0].corners;
    // Rising to the right: the right end is higher (smaller y) than the left end.
    EXPECT_LT(c[0].x, c[1].x);
    EXPECT_LT(c[1].y, c[0].y);
    EXPECT_LT(c[0].y, c[3].y);
    EXPECT_LT(c[1].y, c[2].y);
    EXPECT_NEAR(cv::norm(c[1] - c[0]), 120 + 2 * unclipDistance(119, 13), 3.0);
}

TextBox boxAt(float x, float y, float width, float height) {
    return {{cv::Point2f(x, y), cv::Point2f(x + width, y), cv::Point2f(x + width, y + height),
             cv::Point2f(x, y + height)},
            1.0f};
}

TEST(DbPostprocess, ReadingOrderIsRowsThenLeftToRight) {
    // A row whose right label sits 3 px higher than its left one, a row below, and a label
    // further down on the left.
    std::vector<TextBox> boxes = {
        boxAt(300, 100, 80, 20),  // second row, right
        boxAt(10, 10, 60, 20),    // first row, left
        boxAt(20, 103, 80, 20),   // second row, left, a little lower
        boxAt(200, 7, 60, 20),    // first row, right, a little higher
        boxAt(5, 160, 50, 20),    // third row
    };

    sortReadingOrder(boxes);

    const std::vector<float> lefts = {10, 200, 20, 300, 5};
    ASSERT_EQ(boxes.size(), lefts.size());
    for (size_t i = 0; i < boxes.size(); ++i) EXPECT_EQ(boxes[i].corners[0].x, lefts[i]) << i;
}

TEST(DbPostprocess, OrderedCornersStartTopLeftClockwise) {
    const std::array<cv::Point2f, 4> shuffled = {cv::Point2f(50, 30), cv::Point2f(0, 0),
                                                 cv::Point2f(0, 30), cv::Point2f(50, 0)};
    const auto c = orderedCorners(shuffled);
    EXPECT_EQ(c[0], cv::Point2f(0, 0));
    EXPECT_EQ(c[1], cv::Point2f(50, 0));
    EXPECT_EQ(c[2], cv::Point2f(50, 30));
    EXPECT_EQ(c[3], cv::Point2f(0, 30));
}

}  // namespace
}  // namespace pilo::ppocr
