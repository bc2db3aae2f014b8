/*
 * Checks that mapHugePages returns memory aligned to kHugePageSize that counts towards the
 * process's resident size until unmapHugePages gives it back. It also checks that imageInHugePages
 * builds images laid out like Qt's own, placing large ones at a huge-page boundary. Resident size
 * is read from the kernel's status file for the process.
 */
#include "platform/linux/huge_page_memory.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

namespace pilo {
namespace {

// Reads whitespace-separated words. After any key other than VmRSS, the rest of its line is
// skipped. Returns the value in kilobytes, or -1 if no such line is found.
long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long value = 0;
            status >> value;
            return value;
        }
        status.ignore(1024, '\n');
    }
    return -1;
}

TEST(HugePageMemory, MappingsStartOnAHugePageAndGoBackToTheSystemWhenUnmapped) {
    const long before = residentKilobytes();
    // The extra 123 bytes keep the size from being a whole number of pages.
    const std::size_t bytes = 48 * 1024 * 1024 + 123;
    void* memory = mapHugePages(bytes);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % kHugePageSize, 0u);
    std::memset(memory, 0x5a, bytes);  // every byte asked for is there
    EXPECT_EQ(static_cast<unsigned char*>(memory)[bytes - 1], 0x5a);
    // 48 MiB is 49152 kB, and the bound of 45056 kB leaves room for other changes in resident
    // size.
    EXPECT_GT(residentKilobytes() - before, 44 * 1024);
    unmapHugePages(memory, bytes);
    EXPECT_LT(residentKilobytes() - before, 4 * 1024);
}

// A full-HD capture lies in huge pages and behaves as any image; a small one is an ordinary
// image; both are laid out as Qt lays out its own.
TEST(HugePageMemory, ImagesLargeAndSmall) {
    struct Case {
        QSize size;
        QImage::Format format;
        bool huge;
    };
    // 1001 RGB888 pixels need 3003 bytes a line, which Qt pads to 3004, so matching bytesPerLine
    // shows the padding is kept. The {0, 10} case is empty and must give a null image.
    for (const Case& c : {Case{{1920, 1080}, QImage::Format_RGB32, true},
                          Case{{1001, 700}, QImage::Format_RGB888, true},
                          Case{{300, 200}, QImage::Format_RGB32, false},
                          Case{{0, 10}, QImage::Format_RGB32, false}}) {
        SCOPED_TRACE(c.size.width());
        const QImage reference(c.size, c.format);
        QImage image = imageInHugePages(c.size, c.format);
        if (c.size.isEmpty()) {
            EXPECT_TRUE(image.isNull());
            continue;
        }
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), c.size);
        EXPECT_EQ(image.format(), c.format);
        EXPECT_EQ(image.bytesPerLine(), reference.bytesPerLine());
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(image.constBits()) % kHugePageSize == 0, c.huge);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.fillRect(QRect(10, 20, 5, 5), Qt::red);
        }
        EXPECT_EQ(image.pixelColor(12, 22), QColor(Qt::red));
        // The bottom-right pixel is in the last line, so this reads the end of the buffer.
        EXPECT_EQ(image.pixelColor(c.size.width() - 1, c.size.height() - 1), QColor(Qt::white));
        // A copy outlives the original's memory.
        const QImage copy = image.copy(QRect(0, 0, 30, 30));
        image = QImage();
        EXPECT_EQ(copy.pixelColor(12, 22), QColor(Qt::red));
    }
}

}  // namespace
}  // namespace pilo
