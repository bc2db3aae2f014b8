#pragma once

#include <opencv2/core.hpp>

namespace pilo::ppocr {

// OpenCV's matrices with large buffers in memory the kernel may back with 2 MB pages. The
// detector gives its layers' memory back after each image (up to 170 MB for a full-HD window)
// and takes it again for the next one; in 4 KB pages that refault cost about 80 ms per image
// here. Buffers of at least kHugePage bytes get a mapping of their own, aligned, advised for
// huge pages and unmapped when freed; smaller ones come from the heap as before.
class HugePageAllocator final : public cv::MatAllocator {
  public:
    static constexpr size_t kHugePage = size_t{2} << 20;

    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, size_t* step,
                           cv::AccessFlag flags, cv::UMatUsageFlags usage) const override;
    bool allocate(cv::UMatData* data, cv::AccessFlag flags,
                  cv::UMatUsageFlags usage) const override;
    void deallocate(cv::UMatData* data) const override;

    // Makes it OpenCV's default for every matrix created from now on, once per process; it
    // lives as long as the process, since matrices keep pointing at their allocator.
    static void install();
};

}  // namespace pilo::ppocr
