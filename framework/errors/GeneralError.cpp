#include "framework/errors/GeneralError.h"

#include <string_view>

#include "framework/errors/ErrorReporting.h"
#include "platform/Format.h"

namespace {

// Source files as they lie in the source tree: the compiler names them as it
// was given them, an absolute path or one relative to the build folder.
std::string_view SourceTreePath(std::string_view file) {
  static constexpr std::string_view kOwnPath = "framework/errors/GeneralError.cpp";
  static const std::string_view root = [] {
    const std::string_view own = __FILE__;
    return own.ends_with(kOwnPath) ? own.substr(0, own.size() - kOwnPath.size())
                                   : std::string_view();
  }();
  return file.starts_with(root) ? file.substr(root.size()) : file;
}

}  // namespace

void AddGeneralErrorAt(const char* file, int line, const char* place) {
  const std::string_view source = SourceTreePath(file);
  AddGeneralError(qv::Format("General Error: %.*s:%d:%s", static_cast<int>(source.size()),
                             source.data(), line, place)
                      .c_str());
}
