/*
 * Estimates the colour behind a line of text and the colour of the text from a grid of sampled
 * pixels around the line's box. The box is normalised with a bottom-left origin. It is widened on
 * each side by 8% of its height in pixels, with a minimum of 1 pixel, then clipped to the image
 * and sampled at a stride chosen to give about 4000 pixels. Each sample adds to one of 4096 coarse
 * buckets (the top four bits of each channel) and to a list of exact colours. The fullest bucket
 * is the ground, and its most frequent exact colour becomes the background. The fullest bucket
 * whose mean luminance differs from the ground's by at least 0.22 gives the text colour.
 */
#include "screenshot/screenshot_colors.h"

#include "screenshot/screenshot_pixels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace pilo {

namespace {

constexpr double kMarginFraction = 0.08;
constexpr double kSampleBudget = 4000;
constexpr double kContrast = 0.22;

struct Bucket {
    int count = 0;
    double red = 0;
    double green = 0;
    double blue = 0;

    // The Rec. 709 luma weights are applied to channel sums in the 0–1 range and divided by count,
    // which gives the mean luminance. It is only called on buckets with count > 0.
    double luminance() const { return (0.2126 * red + 0.7152 * green + 0.0722 * blue) / count; }
    QColor meanColor() const {
        return QColor::fromRgbF(float(red / count), float(green / count), float(blue / count));
    }
};

// The top four bits of each channel, from a (red << 16 | green << 8 | blue) key.
constexpr int coarseKey(std::uint32_t exact) {
    const int red = int(exact >> 16) & 0xFF;
    const int green = int(exact >> 8) & 0xFF;
    const int blue = int(exact) & 0xFF;
    // This packs 12 bits, so every key indexes the 4096-entry bucket array. For example, red 0xAB,
    // green 0xCD, blue 0xEF gives 0xACE.
    return ((red >> 4) << 8) | (green & 0xF0) | (blue >> 4);
}

// Pixel edges from normalised coordinates; far-out values are pinned first so that the integer
// conversion stays defined.
long long truncated(double value) {
    return (long long)std::trunc(std::clamp(value, -1e9, 1e9));
}
long long ceiled(double value) {
    return (long long)std::ceil(std::clamp(value, -1e9, 1e9));
}

}  // namespace

ScreenshotColors screenshotColors(const ScreenshotPixels& pixels, const Rect& b) {
    const double width = pixels.width;
    const double height = pixels.height;
    if (!std::isfinite(b.minX()) || !std::isfinite(b.minY()) || !std::isfinite(b.maxX()) ||
        !std::isfinite(b.maxY())) {
        return {};
    }
    // For example, a box 0.05 high in a 1000-row image is 50 rows tall, which gives a pad of 4
    // pixels.
    const long long pad = std::max(1LL, truncated(b.height() * height * kMarginFraction));
    const long long x0 = std::max(0LL, truncated(b.minX() * width) - pad);
    const long long x1 = std::min<long long>(pixels.width, ceiled(b.maxX() * width) + pad);
    // Rows are counted from the top, the box from the bottom.
    const long long y0 = std::max(0LL, truncated((1 - b.maxY()) * height) - pad);
    const long long y1 = std::min<long long>(pixels.height, ceiled((1 - b.minY()) * height) + pad);
    if (x0 >= x1 || y0 >= y1) return {};

    // Worked example: a 400×100 region holds 40000 pixels. 40000 / 4000 = 10, and its square root
    // is 3.16, so the step is 3. That samples 134 × 34 = 4556 pixels.
    const int step = std::max(1, int(std::sqrt(double(x1 - x0) * double(y1 - y0) / kSampleBudget)));
    std::array<Bucket, 4096> buckets{};
    std::vector<std::uint32_t> exact;
    // Matches the loop counts exactly: with step 3 and a 400×100 region, this reserves 134 × 34
    // entries.
    exact.reserve(std::size_t(((x1 - x0) / step + 1) * ((y1 - y0) / step + 1)));
    for (long long y = y0; y < y1; y += step) {
        for (long long x = x0; x < x1; x += step) {
            int red, green, blue;
            pixels.rgb(int(x), int(y), red, green, blue);
            const std::uint32_t key =
                (std::uint32_t(red) << 16) | (std::uint32_t(green) << 8) | std::uint32_t(blue);
            exact.push_back(key);
            Bucket& bucket = buckets[std::size_t(coarseKey(key))];
            ++bucket.count;
            bucket.red += red / 255.0;
            bucket.green += green / 255.0;
            bucket.blue += blue / 255.0;
        }
    }
    if (exact.empty()) return {};

    // Buckets and exact colours are visited in ascending key order, so ties go to the lower key.
    int dominant = -1;
    for (int key = 0; key < int(buckets.size()); ++key) {
        if (buckets[std::size_t(key)].count > 0 &&
            (dominant < 0 ||
             buckets[std::size_t(key)].count > buckets[std::size_t(dominant)].count)) {
            dominant = key;
        }
    }
    const Bucket& ground = buckets[std::size_t(dominant)];

    // Sorting groups equal colours into runs, so each run's length is that colour's sample count.
    std::sort(exact.begin(), exact.end());
    std::uint32_t backgroundKey = 0;
    std::size_t backgroundCount = 0;
    for (std::size_t i = 0; i < exact.size();) {
        std::size_t j = i;
        while (j < exact.size() && exact[j] == exact[i]) ++j;
        // Only colours from the dominant bucket compete. The background is therefore a colour
        // actually sampled within the fullest coarse bucket, not the bucket's mean.
        if (coarseKey(exact[i]) == dominant && j - i > backgroundCount) {
            backgroundKey = exact[i];
            backgroundCount = j - i;
        }
        i = j;
    }

    ScreenshotColors colors;
    colors.background = QColor(int(backgroundKey >> 16) & 0xFF, int(backgroundKey >> 8) & 0xFF,
                               int(backgroundKey) & 0xFF);
    const double groundLuminance = ground.luminance();
    const Bucket* text = nullptr;
    // Any bucket may win, the ground's own neighbours included, as long as its mean is far enough
    // in luminance from the ground's mean. The strict comparison leaves ties with the lower key.
    for (const Bucket& bucket : buckets) {
        if (bucket.count > 0 && std::abs(bucket.luminance() - groundLuminance) >= kContrast &&
            (!text || bucket.count > text->count)) {
            text = &bucket;
        }
    }
    if (text) {
        colors.foreground = text->meanColor();
    } else {
        // Nothing stands out: the usual text colour for a dark or a light background.
        const float level = groundLuminance < 0.5 ? 0.85f : 0.1f;
        colors.foreground = QColor::fromRgbF(level, level, level);
    }
    return colors;
}

}  // namespace pilo
