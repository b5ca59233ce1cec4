// Helpers shared by the XML and file-writing tests.
#pragma once

#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/OutputSink.h"
#include "platform/XmlReader.h"

extern char** environ;

namespace qv::test {

// A fresh folder under /tmp, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder() {
    char pattern[] = "/tmp/quelvar-test-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
      names.push_back(entry.path().filename().string());
    return names;
  }

 private:
  std::string path_;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

inline void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// Exit status of a program run with an argument vector; -1 when it could not start.
inline int RunProgram(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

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
  bool Characters(std::string_view text) override {
    pending_ += text;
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
