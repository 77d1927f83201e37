// The graphic-buffer layer: a wrap keeps what it was given, its NDK view
// describes it, strong references free it, and the record of wraps.
#include <gtest/gtest.h>

#include <android/hardware_buffer.h>
#include <ui/GraphicBuffer.h>

#include <utility>

#include "qvplat/GraphicBufferRecord.h"

namespace {

using android::GraphicBuffer;
using android::sp;

// The record and the live count are global, so the record is emptied before each test. Buffers
// held by sp in a test body are gone by the time TearDown runs, so a count other than 0 there
// means a reference was leaked.
class GraphicBufferTest : public ::testing::Test {
protected:
    void SetUp() override { qvplat::clearGraphicBufferWraps(); }
    void TearDown() override { EXPECT_EQ(qvplat::liveGraphicBuffers(), 0); }

    // Just the three header fields are set and no descriptors follow them, so the handle can be
    // passed around and compared but its data must not be read.
    native_handle_t mHandle{12, 1, 2};
};

TEST_F(GraphicBufferTest, WrapIsRecordedAndDescribedAsGiven) {
    // Width, stride and the other numbers all differ, so two swapped arguments would show up in
    // the checks below.
    sp<GraphicBuffer> buffer = new GraphicBuffer(&mHandle, GraphicBuffer::WRAP_HANDLE, 1920, 1080, 35, 0, 0x20000, 2048);
    EXPECT_EQ(qvplat::liveGraphicBuffers(), 1);
    EXPECT_EQ(buffer->getNativeBuffer(), &mHandle);

    AHardwareBuffer_Desc desc;
    // Seeded with a value other than 0 to prove that describe writes the reserved field too.
    desc.rfu0 = 77;
    AHardwareBuffer_describe(buffer->toAHardwareBuffer(), &desc);
    EXPECT_EQ(desc.width, 1920u);
    EXPECT_EQ(desc.height, 1080u);
    EXPECT_EQ(desc.format, 35u);
    EXPECT_EQ(desc.layers, 0u);
    EXPECT_EQ(desc.usage, 0x20000u);
    EXPECT_EQ(desc.stride, 2048u);
    EXPECT_EQ(desc.rfu0, 0u);

    auto wraps = qvplat::graphicBufferWraps();
    ASSERT_EQ(wraps.size(), 1u);
    EXPECT_EQ(wraps[0].handle, &mHandle);
    EXPECT_EQ(wraps[0].method, int(GraphicBuffer::WRAP_HANDLE));
    EXPECT_EQ(wraps[0].width, 1920u);
    EXPECT_EQ(wraps[0].height, 1080u);
    EXPECT_EQ(wraps[0].format, 35);
    EXPECT_EQ(wraps[0].layerCount, 0u);
    EXPECT_EQ(wraps[0].usage, 0x20000u);
    EXPECT_EQ(wraps[0].stride, 2048u);
    // The handle is the caller's: nothing was written to it.
    EXPECT_EQ(mHandle.version, 12);
    EXPECT_EQ(mHandle.numFds, 1);
}

// The count goes from 2 (first and copy) to 2 after the move, which hands over its reference
// without adding one, then to 1 after clear and to 0 after the assignment of null.
TEST_F(GraphicBufferTest, TheLastStrongReferenceFreesTheWrap) {
    sp<GraphicBuffer> first = new GraphicBuffer(&mHandle, GraphicBuffer::WRAP_HANDLE, 4, 4, 17, 1, 0x100, 4);
    sp<GraphicBuffer> copy = first;
    EXPECT_EQ(first->getStrongCount(), 2);
    sp<GraphicBuffer> moved = std::move(first);
    EXPECT_FALSE(first);
    EXPECT_EQ(moved->getStrongCount(), 2);
    copy.clear();
    EXPECT_EQ(qvplat::liveGraphicBuffers(), 1);
    moved = nullptr;
    EXPECT_EQ(qvplat::liveGraphicBuffers(), 0);
}

// The width carries the loop number. With 8 wraps more than are kept, numbers 0 to 7 drop out and
// the oldest one left has width 8. The total count still includes the dropped ones, and the
// entries outlive their buffers, which are freed at the end of each pass.
TEST_F(GraphicBufferTest, RecordKeepsTheNewestWrapsInOrder) {
    const uint32_t made = qvplat::kGraphicBufferWrapsKept + 8;
    for (uint32_t i = 0; i < made; ++i) {
        sp<GraphicBuffer> b = new GraphicBuffer(nullptr, GraphicBuffer::WRAP_HANDLE, i, 1, 17, 0, 0, i);
    }
    EXPECT_EQ(qvplat::graphicBufferWrapCount(), made);
    auto wraps = qvplat::graphicBufferWraps();
    ASSERT_EQ(wraps.size(), qvplat::kGraphicBufferWrapsKept);
    for (size_t i = 0; i < wraps.size(); ++i) EXPECT_EQ(wraps[i].width, 8 + i);
    qvplat::clearGraphicBufferWraps();
    EXPECT_TRUE(qvplat::graphicBufferWraps().empty());
}

TEST_F(GraphicBufferTest, AllocatedBufferCarriesItsDescriptionUntilReleased) {
    AHardwareBuffer_Desc want{};
    want.width = 64;
    want.height = 48;
    want.layers = 1;
    want.format = 17;
    want.usage = 0x100;
    want.stride = 80;
    AHardwareBuffer* buffer = nullptr;
    ASSERT_EQ(AHardwareBuffer_allocate(&want, &buffer), 0);
    ASSERT_NE(buffer, nullptr);
    AHardwareBuffer_Desc got{};
    AHardwareBuffer_describe(buffer, &got);
    EXPECT_EQ(got.width, 64u);
    EXPECT_EQ(got.height, 48u);
    EXPECT_EQ(got.layers, 1u);
    EXPECT_EQ(got.stride, 80u);
    EXPECT_EQ(got.usage, 0x100u);
    EXPECT_EQ(qvplat::liveGraphicBuffers(), 1);
    // This drops the one reference that allocate handed out, which TearDown relies on. The null
    // release after it must do nothing.
    AHardwareBuffer_release(buffer);
    AHardwareBuffer_release(nullptr);

    // Either null argument is refused with -22, the negative of EINVAL.
    EXPECT_EQ(AHardwareBuffer_allocate(nullptr, &buffer), -22);
    EXPECT_EQ(AHardwareBuffer_allocate(&want, nullptr), -22);
    // Set to 5 so that the 0 below must come from describe, which clears the width when there is
    // no buffer.
    got.width = 5;
    AHardwareBuffer_describe(nullptr, &got);
    EXPECT_EQ(got.width, 0u);
}

}  // namespace
