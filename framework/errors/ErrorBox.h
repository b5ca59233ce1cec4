// The box errors are shown in. The page host installs the real one;
// until then a fallback writes each box to stderr. Tests install their own.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

enum class BoxButtons { Ok, YesNo, RetryCancel };
enum class BoxAnswer { Ok, Yes, No, Retry, Cancel };
enum class BoxIcon { Warning, Error };

struct ErrorBoxRequest {
  int64_t owner = 0;  // window handle of the owner; 0 for none
  std::string caption;
  std::string text;
  BoxButtons buttons = BoxButtons::Ok;
  BoxIcon icon = BoxIcon::Warning;
  bool systemModal = false;  // top-most and modal for the whole system
};

// What a box answers when nobody can choose: OK, No or Cancel.
BoxAnswer DeclinedAnswer(BoxButtons buttons);

class IErrorBox {
 public:
  virtual ~IErrorBox() = default;
  virtual BoxAnswer Show(const ErrorBoxRequest& request) = 0;
};

// A request without an owner is owned by the window the thread acts for
// (platform/MessageQueue.h), when it acts for one.
BoxAnswer ShowErrorBox(const ErrorBoxRequest& request);
// Replaces the box; null puts the fallback back. Answers the box replaced.
IErrorBox* SetErrorBox(IErrorBox* box);

// The web domain error boxes ask the user to report persisting problems to:
// the host of the maker's site.
std::string ErrorReportDomain();

}  // namespace qv
