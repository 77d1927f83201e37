// Shared set-up of the engine slot tests: every test starts and ends with all
// three slots empty, the stand-in engine back to defaults and no records.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "UtilsLogCapture.h"
#include "VizeziZEDCapture.h"
#include "wa/WideLensUndistortControl.h"
#include "zaduduLdcPreview.h"
#include "zaduduLdcPreviewSlots.h"

namespace ldctest {

constexpr LdcProcType kTypes[] = {LDC_PROC_TYPE_UW, LDC_PROC_TYPE_WIDE, LDC_PROC_TYPE_FRONT};
constexpr std::chrono::seconds kWait{10};

class LdcEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        wa::control::reset();
        utilslog::UtilsLogCapture::instance().reset();
        VizeziZED::DfxCapture::instance().reset();
        ldcslot::setClock(nullptr);
    }

    void TearDown() override {
        // Open the gates first: a teardown waits for a held start.
        wa::control::release(wa::control::Call::Construct);
        wa::control::release(wa::control::Call::SetMode);
        wa::control::release(wa::control::Call::ThreadEnd);
        for (LdcProcType t : kTypes) {
            qvalgo2::ZaduduLdcPreview reset(0, t);
        }
        for (LdcProcType t : kTypes) EXPECT_EQ(ldcslot::status(t), LDC_LIB_STATUS_NONE);
        EXPECT_EQ(wa::control::live(), 0);
        EXPECT_EQ(wa::control::overlappingCalls(), 0);
        wa::control::reset();
        ldcslot::setClock(nullptr);
    }

    // Starts the type's engine and waits until it is ready and its start
    // task has ended (it prints after the engine became ready).
    static void startReady(qvalgo2::ZaduduLdcPreview& handle, LdcProcType type) {
        handle.AsyncInitLib();
        ASSERT_TRUE(ldcslot::waitStatus(type, LDC_LIB_STATUS_READY,
                                        std::chrono::duration_cast<std::chrono::milliseconds>(kWait)));
        ldcslot::waitStartTask(type);
    }

    static std::vector<std::string> bodies() {
        return utilslog::UtilsLogCapture::instance().onlineBodies();
    }
    static long countBody(const std::string& body) {
        auto b = bodies();
        return std::count(b.begin(), b.end(), body);
    }
    static std::vector<std::pair<int, int>> dfx() {
        std::vector<std::pair<int, int>> out;
        for (const auto& r : VizeziZED::DfxCapture::instance().reports()) out.emplace_back(r.code, r.module);
        return out;
    }
};

}  // namespace ldctest
