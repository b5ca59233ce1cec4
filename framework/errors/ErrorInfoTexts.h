// The texts of the error info that a failing call of the COM-like layer left on
// its thread: a step label and the error text. The storage layer installs the
// reader of its own error-info objects when the library loads; without one the
// description is the text.
#pragma once

#include <string>

#include "platform/ComErrorInfo.h"
#include "platform/ComPtr.h"

namespace qv {

using ErrorInfoReader = void (*)(IErrorInfo* info, std::string& label, std::string& message);
// Answers the reader it replaces.
ErrorInfoReader SetErrorInfoReader(ErrorInfoReader reader);

// Takes the calling thread's error info, leaving none; null when it has none.
ComPtr<IErrorInfo> TakeThreadErrorInfo();
// The texts of an error info; both stay empty for none. A reader may look up
// localised texts, which live on the user-interface thread: a worker takes the
// info and leaves its reading to that thread.
void ReadErrorInfoTexts(IErrorInfo* info, std::string& label, std::string& message);

}  // namespace qv
