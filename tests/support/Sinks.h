// Output sinks for the tests of writers: one that keeps what it is given, and
// one that fails once a budget of bytes is used up, as a full disk does.
#pragma once

#include <string>

#include "platform/OutputSink.h"

namespace qv::test {

// Keeps every byte written.
class StringSink : public OutputSink {
 public:
  bool Write(const char* data, size_t size) override {
    text.append(data, size);
    return true;
  }
  std::string text;
};

// Passes `budget` bytes on to `next`, then fails every write.
class FailingSink : public OutputSink {
 public:
  FailingSink(OutputSink& next, size_t budget) : next_(next), budget_(budget) {}
  bool Write(const char* data, size_t size) override {
    if (size > budget_) return false;
    budget_ -= size;
    return next_.Write(data, size);
  }

 private:
  OutputSink& next_;
  size_t budget_;
};

}  // namespace qv::test
