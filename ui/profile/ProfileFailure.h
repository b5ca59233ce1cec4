// The General Error every method of the profile window reports when a call
// names what it cannot act on.
#pragma once

namespace qv {

// Reports the General Error at "ProfileWindow: CProfileHandle::<method>".
void FailInProfileWindow(const char* method);

}  // namespace qv
