// The slot order of the offline ISP base: the host's 21 interface slots,
// then the base's own 71 in their fixed order.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "VirtualSlot.h"
#include "offlineisp/base/OfflineISPBase.h"

namespace {

using qvslot::slotOf;

using B = OfflineISPBase;

// slotOf yields the position of a virtual method in the class's table, so each line ties one
// method to a fixed number. Slots 2 to 4, 8, 9 and 14 to 18 have no line of their own, but a
// virtual added or removed among them still moves a later method that has one: an extra entry
// after reset at 13 would push isPreProcessed from 19 to 20.
TEST(IspLayout, InterfaceSlotsKeepTheirPlaces) {
    EXPECT_EQ(slotOf(&B::initialize), 0);
    EXPECT_EQ(slotOf(&B::preProcess), 1);
    // processRequest is overloaded on its argument type, so the cast is needed to pick one member.
    // The two overloads hold neighbouring slots, and if they changed places both this check and
    // the next would fail.
    EXPECT_EQ(slotOf(static_cast<int (B::*)(ProcessRequestInfo*)>(&B::processRequest)), 5);
    EXPECT_EQ(slotOf(static_cast<int (B::*)(ProcessRequestInfoV2*)>(&B::processRequest)), 6);
    EXPECT_EQ(slotOf(&B::customizeOutBufferFormats), 7);
    EXPECT_EQ(slotOf(&B::flushRequest), 10);
    EXPECT_EQ(slotOf(&B::destroy), 11);
    EXPECT_EQ(slotOf(&B::isEnabled), 12);
    EXPECT_EQ(slotOf(&B::reset), 13);
    // Slots 19 and 20 close the interface's range. The other test starts counting at 21, so a
    // shift here shows up there in every row as well.
    EXPECT_EQ(slotOf(&B::isPreProcessed), 19);
    EXPECT_EQ(slotOf(&B::supportPreProcess), 20);
}

// The expected slot is not written beside each method: it follows from the row's place in the
// list. A new virtual therefore needs its row at the matching place, and the expected size must
// change with it.
TEST(IspLayout, OwnSlotsFollowInOrder) {
    // The text of a row is used only to label a failure and the number is what gets compared. This
    // lets the two validateRequest overloads carry different labels, while the casts select which
    // one is measured.
    const std::vector<std::pair<const char*, long>> slots = {
        {"onInitialization", slotOf(&B::onInitialization)},
        {"needEnable", slotOf(&B::needEnable)},
        {"needEnableForGainMap", slotOf(&B::needEnableForGainMap)},
        {"needEnableForSDK", slotOf(&B::needEnableForSDK)},
        {"validateRequest", slotOf(static_cast<int (B::*)(ProcessRequestInfo*)>(&B::validateRequest))},
        {"validateRequestV2",
         slotOf(static_cast<int (B::*)(ProcessRequestInfoV2*)>(&B::validateRequest))},
        {"customizeNodeOutBufferFormats", slotOf(&B::customizeNodeOutBufferFormats)},
        {"onProcessRequestDone", slotOf(&B::onProcessRequestDone)},
        {"processMotionInfo", slotOf(&B::processMotionInfo)},
        {"processVideoMotionInfo", slotOf(&B::processVideoMotionInfo)},
        {"updateMetaForGainMap", slotOf(&B::updateMetaForGainMap)},
        {"updateMetaForAICam", slotOf(&B::updateMetaForAICam)},
        {"updateInputMatadata", slotOf(&B::updateInputMatadata)},
        {"updateSessionSettings", slotOf(&B::updateSessionSettings)},
        {"updateSessionMetaFromInput", slotOf(&B::updateSessionMetaFromInput)},
        {"updateOutputMetadata", slotOf(&B::updateOutputMetadata)},
        {"updateSensorInfo", slotOf(&B::updateSensorInfo)},
        {"beforePrepareInput", slotOf(&B::beforePrepareInput)},
        {"prepareInput", slotOf(&B::prepareInput)},
        {"prepareOutput", slotOf(&B::prepareOutput)},
        {"updateISOMetadata", slotOf(&B::updateISOMetadata)},
        {"getBpp", slotOf(&B::getBpp)},
        {"overrideBpp", slotOf(&B::overrideBpp)},
        {"adjustInputCount", slotOf(&B::adjustInputCount)},
        {"updateInputSizeMeta", slotOf(&B::updateInputSizeMeta)},
        {"getInputBufferReference", slotOf(&B::getInputBufferReference)},
        {"sortInputBufferOrder", slotOf(&B::sortInputBufferOrder)},
        {"updateExifInfo", slotOf(&B::updateExifInfo)},
        {"updatePluginName", slotOf(&B::updatePluginName)},
        {"updateMainInputMeta", slotOf(&B::updateMainInputMeta)},
        {"updateReferenceInput", slotOf(&B::updateReferenceInput)},
        {"updateDebugData", slotOf(&B::updateDebugData)},
        {"onInplaceRequestDone", slotOf(&B::onInplaceRequestDone)},
        {"dumpInputBuffer", slotOf(&B::dumpInputBuffer)},
        {"dumpOutputBuffer", slotOf(&B::dumpOutputBuffer)},
        {"getSimulationMeta", slotOf(&B::getSimulationMeta)},
        {"simulationForOfflineISP", slotOf(&B::simulationForOfflineISP)},
        {"needLSCSimulation", slotOf(&B::needLSCSimulation)},
        {"simulationForLSCDump", slotOf(&B::simulationForLSCDump)},
        {"simulationForLSCRead", slotOf(&B::simulationForLSCRead)},
        {"simulationForLSC", slotOf(&B::simulationForLSC)},
        {"simulationForASDDump", slotOf(&B::simulationForASDDump)},
        {"simulationForASDRead", slotOf(&B::simulationForASDRead)},
        {"simulationForASD", slotOf(&B::simulationForASD)},
        {"simulationForFaceRead", slotOf(&B::simulationForFaceRead)},
        {"simulationForFaceDump", slotOf(&B::simulationForFaceDump)},
        {"simulationForFaceASD", slotOf(&B::simulationForFaceASD)},
        {"simulationForAstralModeDump", slotOf(&B::simulationForAstralModeDump)},
        {"simulationForAstralModeRead", slotOf(&B::simulationForAstralModeRead)},
        {"simulationForAstralMode", slotOf(&B::simulationForAstralMode)},
        {"simulationForellFaceDump", slotOf(&B::simulationForellFaceDump)},
        {"simulationForellFaceRead", slotOf(&B::simulationForellFaceRead)},
        {"recordDumpedRequest", slotOf(&B::recordDumpedRequest)},
        {"simulationForanchorRead", slotOf(&B::simulationForanchorRead)},
        {"validateInputNum", slotOf(&B::validateInputNum)},
        {"isGainMapProcessor", slotOf(&B::isGainMapProcessor)},
        {"isSDKInstance", slotOf(&B::isSDKInstance)},
        {"skipInputImage", slotOf(&B::skipInputImage)},
        {"checkFormatConversion", slotOf(&B::checkFormatConversion)},
        {"skipInputPort", slotOf(&B::skipInputPort)},
        {"needAttachDebugData", slotOf(&B::needAttachDebugData)},
        {"isEvxGainMode", slotOf(&B::isEvxGainMode)},
        {"needSortInputBuffer", slotOf(&B::needSortInputBuffer)},
        {"needUpdateCropRegion", slotOf(&B::needUpdateCropRegion)},
        {"needMergeOutputMetadata", slotOf(&B::needMergeOutputMetadata)},
        {"needUpdateISOMetadata", slotOf(&B::needUpdateISOMetadata)},
        {"isBypassRequest", slotOf(&B::isBypassRequest)},
        {"updateResourceCountToQvhal", slotOf(&B::updateResourceCountToQvhal)},
        {"getHWResourceCountInfo", slotOf(&B::getHWResourceCountInfo)},
        {"updateIPECountInfoToQvhal", slotOf(&B::updateIPECountInfoToQvhal)},
        {"needDump", slotOf(&B::needDump)},
    };
    // The loop below checks only the rows that exist, so a row lost from the end of the list would
    // pass unnoticed without this size check. With 71 rows starting at slot 21, the last one,
    // needDump, must sit at 91. ASSERT stops the test here, since positions mean little once the
    // count is off.
    ASSERT_EQ(slots.size(), 71u);
    // EXPECT lets the loop run on after a mismatch. One virtual inserted in the middle makes each
    // later row fail, so the first label printed shows where the order broke.
    for (size_t i = 0; i < slots.size(); ++i) {
        // Row 0, onInitialization, must be at 21, and row 22, overrideBpp, at 43. The sum is
        // unsigned because of i, and the cast makes it the same signed type as the stored slot.
        EXPECT_EQ(slots[i].second, long(21 + i)) << slots[i].first;
    }
}

}  // namespace
