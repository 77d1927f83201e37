// What qvhost shows of the host's stand-ins (error reports, EXIF records,
// adapter controls), per deliverable that uses them.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

#include "qvtest/FakeHost.h"

namespace qvhost {

// Before the deliverable loads: stand-in controls from the scenario; errors
// name its file.
void configureStandIns(const nlohmann::json& scenario, const std::string& file);
// Before each frame (each repetition): the frame's stand-in steps.
void beforeFrame(const nlohmann::json& frame);
// Completions the stand-ins owe the host for frames of that number so far
// (process calls answered "still processing").
size_t completionsOwed(uint32_t frameNum);
// A finished frame: the late output buffers the stand-ins got for it go
// back to the host's pool (what the summary shows of them is kept).
void lateBuffersDone(uint32_t frameNum, qvtest::FakeHost& host);
// After the last frame, before the nodes go.
void afterFrames();
// After the run: what the stand-ins recorded.
void printStandInSummary(std::ostream& os);
// Before the deliverable unloads: the stand-ins forget what they recorded.
void releaseStandIns();

}  // namespace qvhost
