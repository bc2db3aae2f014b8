#include "platform/linux/ocr/huge_page_allocator.h"

#include "platform/linux/huge_page_memory.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace pilo::ppocr {
namespace {

std::uintptr_t address(const cv::Mat& mat) {
    return reinterpret_cast<std::uintptr_t>(mat.data);
}

// A large buffer has a mapping of its own on a huge-page boundary, freed by its last owner.
TEST(HugePageAllocator, LargeBuffersAreHugePageMappingsFreedByTheLastOwner) {
    HugePageAllocator allocator;
    {
        cv::Mat large;
        large.allocator = &allocator;
        large.create(4096, 4096, CV_32F);  // 64 MB
        ASSERT_FALSE(large.empty());
        EXPECT_EQ(address(large) % kHugePageSize, 0u);
        large.setTo(cv::Scalar(1.5));
        EXPECT_EQ(large.at<float>(4095, 4095), 1.5f);
        EXPECT_EQ(cv::sum(large.row(7))[0], 1.5 * 4096);
        // A copy shares the buffer; only the last owner frees it.
        cv::Mat view = large(cv::Rect(0, 0, 10, 10));
        large.release();
        EXPECT_EQ(view.at<float>(9, 9), 1.5f);
    }
}

TEST(HugePageAllocator, SmallBuffersAndForeignDataBehaveAsWithOpenCvsOwn) {
    HugePageAllocator allocator;
    cv::Mat small;
    small.allocator = &allocator;
    small.create(3, 5, CV_8UC3);
    EXPECT_EQ(address(small) % 64, 0u);
    EXPECT_EQ(small.step[0], 15u);
    small.setTo(cv::Scalar(1, 2, 3));
    EXPECT_EQ(small.at<cv::Vec3b>(2, 4), cv::Vec3b(1, 2, 3));

    // N-dimensional, as the networks' blobs are.
    const int sizes[] = {2, 3, 48, 64};
    cv::Mat blob;
    blob.allocator = &allocator;
    blob.create(4, sizes, CV_32F);
    EXPECT_EQ(blob.total(), 2u * 3 * 48 * 64);
    EXPECT_EQ(blob.step[0], 3u * 48 * 64 * 4);

    // Memory the caller owns is used in place with its steps and left alone when released.
    float owned[2][8] = {};
    {
        cv::UMatData* data = allocator.allocate(2, std::array<int, 2>{2, 6}.data(), CV_32F, owned,
                                                std::array<size_t, 2>{32, 4}.data(), cv::ACCESS_RW,
                                                cv::USAGE_DEFAULT);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->data, reinterpret_cast<uchar*>(owned));
        EXPECT_EQ(data->size, 64u);
        allocator.deallocate(data);
    }
    owned[1][7] = 2;
    EXPECT_EQ(owned[1][7], 2);
}

}  // namespace
}  // namespace pilo::ppocr
