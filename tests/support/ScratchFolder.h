// A fresh folder under the temporary folder ($TMPDIR, else /tmp), removed with
// everything in it when the test is done.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv::test {

class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(std::string_view name) const;
  // The names directly inside, in no particular order.
  std::vector<std::string> Names() const;

 private:
  std::string path_;
};

}  // namespace qv::test
