#include "ui/OptionHandle.h"

QV_REGISTER_CLASS(COptionHandle)

// The page's "ExtRefreshView" script shows the value; with no page host to
// carry the call there is no page to tell.
void COptionHandle::RefreshView(COptionNode*, const DaValue&) {}
