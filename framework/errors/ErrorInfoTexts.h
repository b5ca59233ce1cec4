// The texts of the error info that a failing call of the COM-like layer left on
// its thread: a step label and the error text. The storage layer installs the
// reader of its own error-info objects when the library loads; without one the
// description is the text.
#pragma once

#include <string>

#include "platform/ComErrorInfo.h"

namespace qv {

using ErrorInfoReader = void (*)(IErrorInfo* info, std::string& label, std::string& message);
void SetErrorInfoReader(ErrorInfoReader reader);

// Takes the calling thread's error info, leaving none, and reads its texts;
// both stay empty when the thread has none.
void TakeThreadErrorTexts(std::string& label, std::string& message);

}  // namespace qv
