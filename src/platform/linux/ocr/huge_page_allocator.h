#pragma once

#include <opencv2/core.hpp>

namespace pilo::ppocr {

// OpenCV's matrices with large buffers in huge-page memory (see huge_page_memory.h). The
// detector gives its layers' memory back after each image (up to 170 MB for a full-HD window)
// and takes it again for the next one. Buffers of at least one huge page get a mapping of their
// own, unmapped when freed; smaller ones come from the heap as before.
class HugePageAllocator final : public cv::MatAllocator {
  public:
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
