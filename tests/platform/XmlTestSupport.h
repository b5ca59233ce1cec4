// Helpers shared by the XML and file-writing tests.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/XmlReader.h"
#include "tests/support/Sinks.h"

namespace qv::test {

// Sees whether anything opens or reads a file while it is watched.
class FileAccessWatch {
 public:
  explicit FileAccessWatch(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_ACCESS);
  }
  ~FileAccessWatch() { close(fd_); }
  bool Touched() const {
    char buffer[4096];
    return read(fd_, buffer, sizeof buffer) > 0;
  }

 private:
  int fd_;
};

// Feeds `document` in pieces of `piece` bytes and ends it.
inline bool ParseInPieces(XmlReader& reader, std::string_view document, size_t piece) {
  bool fed = true;
  for (size_t at = 0; fed && at < document.size(); at += piece)
    fed = reader.Feed(document.substr(at, piece));
  return fed && reader.Finish();
}

// Writes every event as one line, character data joined per element, so that
// documents fed in different pieces can be compared.
class EventLog : public XmlContentHandler {
 public:
  bool StartDocument() override { return Line("start-document"); }
  bool EndDocument() override { return Line("end-document"); }
  bool StartElement(std::string_view name, const XmlAttributes& attributes) override {
    std::string line = "<" + std::string(name);
    for (const XmlAttributeView& attribute : attributes)
      line += " " + std::string(attribute.name) + "=[" + std::string(attribute.value) + "]";
    return Line(line);
  }
  bool EndElement(std::string_view name) override { return Line("</" + std::string(name)); }
  bool Characters(std::string_view characters) override {
    pending_ += characters;
    return true;
  }
  std::string text;

 private:
  bool Line(const std::string& line) {
    if (!pending_.empty()) text += "text[" + pending_ + "]\n";
    pending_.clear();
    text += line + "\n";
    return true;
  }
  std::string pending_;
};

}  // namespace qv::test
