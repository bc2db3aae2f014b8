#include "platform/linux/ocr/huge_page_allocator.h"

#include "platform/linux/huge_page_memory.h"

#include <cstdlib>
#include <mutex>
#include <new>

namespace pilo::ppocr {

namespace {

// Marks a buffer that has a mapping of its own (UMatData::userdata).
void* const kOwnMapping = reinterpret_cast<void*>(1);
constexpr size_t kAlignment = 64;  // what OpenCV's own allocator gives its vector code

}  // namespace

cv::UMatData* HugePageAllocator::allocate(int dims, const int* sizes, int type, void* data,
                                          size_t* step, cv::AccessFlag, cv::UMatUsageFlags) const {
    // The layout OpenCV's own allocator gives: rows packed, or the caller's steps for its data.
    size_t total = CV_ELEM_SIZE(type);
    for (int i = dims - 1; i >= 0; --i) {
        if (step) {
            if (data && step[i] != cv::Mat::AUTO_STEP) {
                CV_Assert(total <= step[i]);
                total = step[i];
            } else {
                step[i] = total;
            }
        }
        total *= static_cast<size_t>(sizes[i]);
    }
    auto* u = new cv::UMatData(this);
    u->size = total;
    if (data) {
        u->data = u->origdata = static_cast<uchar*>(data);
        u->flags |= cv::UMatData::USER_ALLOCATED;
        return u;
    }
    try {
        if (total >= kHugePageSize) {
            u->data = u->origdata = static_cast<uchar*>(mapHugePages(total));
            u->userdata = kOwnMapping;
        } else {
            void* memory = nullptr;
            if (posix_memalign(&memory, kAlignment, total > 0 ? total : 1) != 0) {
                throw std::bad_alloc();
            }
            u->data = u->origdata = static_cast<uchar*>(memory);
        }
    } catch (...) {
        delete u;
        throw;
    }
    return u;
}

bool HugePageAllocator::allocate(cv::UMatData* data, cv::AccessFlag, cv::UMatUsageFlags) const {
    // Host memory is always there; nothing to set up on demand.
    return data != nullptr;
}

void HugePageAllocator::deallocate(cv::UMatData* u) const {
    if (!u) return;
    CV_Assert(u->urefcount == 0 && u->refcount == 0);
    if (!(u->flags & cv::UMatData::USER_ALLOCATED)) {
        if (u->userdata == kOwnMapping) {
            unmapHugePages(u->origdata, u->size);
        } else {
            std::free(u->origdata);
        }
        u->origdata = nullptr;
    }
    delete u;
}

void HugePageAllocator::install() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Never destroyed: matrices anywhere in the process may still point at it at exit.
        static auto* allocator = new HugePageAllocator;
        cv::Mat::setDefaultAllocator(allocator);
    });
}

}  // namespace pilo::ppocr
