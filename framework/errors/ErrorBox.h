// The box errors are shown in. The page host installs the real one;
// until then a fallback writes each box to stderr. Tests install their own.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

enum class BoxButtons { Ok, YesNo };
enum class BoxAnswer { Ok, Yes, No };

// Every error box carries a warning icon.
struct ErrorBoxRequest {
  int64_t owner = 0;  // window handle of the owner; 0 for none
  std::string caption;
  std::string text;
  BoxButtons buttons = BoxButtons::Ok;
  bool systemModal = false;  // top-most and modal for the whole system
};

class IErrorBox {
 public:
  virtual ~IErrorBox() = default;
  virtual BoxAnswer Show(const ErrorBoxRequest& request) = 0;
};

BoxAnswer ShowErrorBox(const ErrorBoxRequest& request);
// Replaces the box; null puts the fallback back. Answers the box replaced.
IErrorBox* SetErrorBox(IErrorBox* box);

// The web domain error boxes ask the user to report persisting problems to:
// the host of the maker's site.
std::string ErrorReportDomain();

}  // namespace qv
