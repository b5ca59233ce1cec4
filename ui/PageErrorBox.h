// Error boxes drawn in a page: while a window's page is open, the box the
// program shows appears in it (the owner's page, which is the window whose
// action raised the box unless the box names another, else the page loaded
// last), where the user looks; without one, or when that page cannot ask, the box
// it replaced (the desktop's) shows it. So does a box for the whole system
// (out of memory, which must not wait for a page) and one asked for off the
// thread the pages are served on.
#pragma once

#include <thread>

#include "framework/errors/ErrorBox.h"

namespace qv {

class PageErrorBox final : public IErrorBox {
 public:
  // Takes the place of the installed box, which it hands on to.
  PageErrorBox() : m_pWithoutPage(SetErrorBox(this)) {}
  ~PageErrorBox() override;
  PageErrorBox(const PageErrorBox&) = delete;
  PageErrorBox& operator=(const PageErrorBox&) = delete;

  BoxAnswer Show(const ErrorBoxRequest& request) override;

 private:
  IErrorBox* m_pWithoutPage;
  std::thread::id m_PageThread = std::this_thread::get_id();
};

}  // namespace qv
