// A file of this user mapped into memory shared with the other processes that
// map it: what one writes, the others see at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ErrorCodes.h"

namespace qv {

class SharedFileMapping {
 public:
  SharedFileMapping() = default;
  ~SharedFileMapping() { Close(); }
  SharedFileMapping(const SharedFileMapping&) = delete;
  SharedFileMapping& operator=(const SharedFileMapping&) = delete;

  // Maps the first `size` bytes of the file (see OpenPrivateRuntimeFile),
  // growing a shorter file with zero bytes.
  HRESULT Open(const std::string& path, size_t size);
  bool IsOpen() const { return data_ != nullptr; }
  uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }
  void Close();

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace qv
