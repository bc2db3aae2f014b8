/*
 * Hands out anonymous mappings that start on a huge-page boundary, and wraps them in QImage.
 * mapHugePages over-maps by one huge page, trims the result to an aligned start and advises the
 * kernel to use huge pages. unmapHugePages rounds the size the same way, so it must be given the
 * byte count that was mapped. imageInHugePages builds a QImage over such a mapping, and the
 * image's cleanup callback unmaps it.
 */
#include "platform/linux/huge_page_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>

namespace pilo {

namespace {

// Rounds up to whole base pages: with 4096-byte pages, 5000 bytes gives 8192.
std::size_t pageRounded(std::size_t bytes) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

struct ImageMapping {
    void* address;
    std::size_t bytes;
};

void releaseImageMapping(void* info) {
    auto* mapping = static_cast<ImageMapping*>(info);
    unmapHugePages(mapping->address, mapping->bytes);
    delete mapping;
}

}  // namespace

void* mapHugePages(std::size_t bytes) {
    // One huge page more is mapped, then the unaligned head and the rest of the tail go back.
    const std::size_t length = pageRounded(bytes > 0 ? bytes : 1);
    void* mapping = mmap(nullptr, length + kHugePageSize, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapping);
    // For example, a start of 0x1ff000 rounds up to 0x200000, so 4 KB of head is returned and the
    // tail gives back 2 MB minus 4 KB.
    const std::uintptr_t aligned = (start + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
    const std::size_t head = aligned - start;
    if (head > 0) munmap(mapping, head);
    munmap(reinterpret_cast<void*>(aligned + length), kHugePageSize - head);
    // This is only advice: where it has no effect the memory stays in small pages, so its result
    // is not needed.
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void unmapHugePages(void* address, std::size_t bytes) {
    if (address != nullptr) munmap(address, pageRounded(bytes > 0 ? bytes : 1));
}

QImage imageInHugePages(QSize size, QImage::Format format) {
    if (size.isEmpty()) return {};
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    // Rows padded to 4 bytes, as QImage lays out its own.
    const qint64 bytesPerLine = (static_cast<qint64>(size.width()) * depth + 31) / 32 * 4;
    const qint64 bytes = bytesPerLine * size.height();
    // Images smaller than one huge page, and lines whose length would not fit QImage's int stride,
    // use QImage's own allocation.
    if (bytes < static_cast<qint64>(kHugePageSize) || bytesPerLine > INT32_MAX) {
        return QImage(size, format);
    }
    ImageMapping* mapping = nullptr;
    try {
        const auto length = static_cast<std::size_t>(bytes);
        mapping = new ImageMapping{mapHugePages(length), length};
    } catch (const std::bad_alloc&) {
        delete mapping;
        return {};
    }
    // The image owns the mapping: releaseImageMapping runs once its last copy is gone and frees
    // both the pages and the record.
    return QImage(static_cast<uchar*>(mapping->address), size.width(), size.height(),
                  static_cast<qsizetype>(bytesPerLine), format, &releaseImageMapping, mapping);
}

}  // namespace pilo
