// Record layouts (checked at compile time by the headers) and the slot order
// of the two interfaces the host calls by position.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "PluginWraper.h"
#include "PluginWraperProvider.h"
#include "VirtualSlot.h"

#if defined(QV_EXPECT_LIBCXX) && !defined(_LIBCPP_VERSION)
#error "the libc++ configuration is not building against libc++"
#endif

namespace {

using qvslot::slotOf;

// Each expected number is a function's position in the class's virtual table, counted from zero in
// declaration order. The host calls by that position, so adding, removing or moving a virtual
// function shifts the ones after it, and the checks fail from that point on.
TEST(Layout, PluginWraperSlots) {
    using P = PluginWraper;
    EXPECT_EQ(slotOf(&P::initialize), 0);
    EXPECT_EQ(slotOf(&P::preProcess), 1);
    EXPECT_EQ(slotOf(&P::needPreProcess), 2);
    EXPECT_EQ(slotOf(&P::getBufferAccessTypeByPlugin), 3);
    EXPECT_EQ(slotOf(&P::getBufferAccessTypeByPluginV2), 4);
    // processRequest is overloaded, so the cast names the parameter type that picks one overload;
    // a plain &P::processRequest would be ambiguous here.
    EXPECT_EQ(slotOf(static_cast<int (P::*)(ProcessRequestInfo*)>(&P::processRequest)), 5);
    EXPECT_EQ(slotOf(static_cast<int (P::*)(ProcessRequestInfoV2*)>(&P::processRequest)), 6);
    EXPECT_EQ(slotOf(&P::customizeOutBufferFormats), 7);
    EXPECT_EQ(slotOf(&P::getCustomFrameOrder), 8);
    EXPECT_EQ(slotOf(&P::postProcess), 9);
    EXPECT_EQ(slotOf(&P::flushRequest), 10);
    EXPECT_EQ(slotOf(&P::destroy), 11);
    EXPECT_EQ(slotOf(&P::isEnabled), 12);
    EXPECT_EQ(slotOf(&P::reset), 13);
    EXPECT_EQ(slotOf(&P::onPrepareRequest), 14);
    EXPECT_EQ(slotOf(&P::onPrepareRequestV2), 15);
    // 16 and 17: the two destructors.
    EXPECT_EQ(slotOf(&P::convertImageParams), 18);
    EXPECT_EQ(slotOf(&P::isPreProcessed), 19);
    EXPECT_EQ(slotOf(&P::supportPreProcess), 20);
}

// The destructors come first in this class, not in the middle as in PluginWraper. C++ does not
// allow taking a destructor's address, so their two slots are checked indirectly, by the numbers
// of the functions that follow.
TEST(Layout, ProviderSlots) {
    // 0 and 1: the destructors.
    EXPECT_EQ(slotOf(&PluginWraperProvider::getVersion), 2);
    EXPECT_EQ(slotOf(&PluginWraperProvider::plumaGetType), 3);
    EXPECT_EQ(slotOf(&PluginWraperProvider::create), 4);
    EXPECT_EQ(slotOf(&PluginWraperProvider::getName), 5);
}

}  // namespace
