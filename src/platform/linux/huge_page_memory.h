#pragma once

#include <QImage>
#include <QSize>

#include <cstddef>

namespace pilo {

// Memory for large buffers that the kernel may back with 2 MB pages. Fresh memory is zeroed
// page by page on first touch, and in 4 KB pages that costs about 3 ms per MB here: 25 ms for
// a full-HD capture, 130 ms for the text detector's layers. In huge pages it costs next to
// nothing. Without transparent huge pages the memory is simply in small pages.
inline constexpr std::size_t kHugePageSize = std::size_t{2} << 20;

// A private mapping of at least `bytes` that starts on a huge-page boundary; throws
// std::bad_alloc when the system refuses.
void* mapHugePages(std::size_t bytes);
// Gives back a mapping from mapHugePages with the same size.
void unmapHugePages(void* address, std::size_t bytes);

// An image whose pixels lie in such a mapping when they fill at least one huge page, otherwise
// an ordinary image; null when the memory cannot be had. Its contents are undefined.
QImage imageInHugePages(QSize size, QImage::Format format);

}  // namespace pilo
