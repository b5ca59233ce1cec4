// CProfileFrame: the profile window's frame, the page window that shows
// "profile.htm"; the page draws its toolbar and status bar itself.
#pragma once

#include "ui/HtmlFrameWnd.h"

class CProfileFrame final : public CDAHtmlFrameWnd {
 public:
  using CDAHtmlFrameWnd::CDAHtmlFrameWnd;
};
