// The input count check of an offline node's request.
#pragma once

namespace offcam {

// A request's input count is usable when above 0; logs the refusal.
bool validateInputNum(int inputNum);

}  // namespace offcam
