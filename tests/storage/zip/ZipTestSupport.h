// Archives made and checked by the standard tools, and the entry list as the
// tests compare it.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "storage/zip/ArchiveObject.h"

namespace qv::test {

// The results the ZIP layer answers: no such entry, not an archive, a wrong password.
inline constexpr HRESULT kNotFound = static_cast<HRESULT>(0x80070002);
inline constexpr HRESULT kBadFormat = static_cast<HRESULT>(0x8007000B);
inline constexpr HRESULT kWrongPassword = static_cast<HRESULT>(0x80070056);

struct ToolRun {
  int status = -1;
  std::string output;
};

// Runs a program in `folder` (looked up in PATH) with `input` as its standard input.
ToolRun RunTool(const std::string& folder, std::vector<std::string> arguments,
                const std::string& input = {});

// Writes each file (path relative to `folder` → content), making its folders.
void WriteTree(const std::string& folder, const std::map<std::string, std::string>& files);

// One entry as `7zz l -slt` shows it.
struct ToolEntry {
  std::string crc, packedSize, method, attributes, encrypted;
  bool folder = false;
};
// The entries of an archive by path, in the archive's order; `password` is
// given on standard input.
std::vector<std::pair<std::string, ToolEntry>> ToolListing(const std::string& archive,
                                                           const std::string& password = {});

// Every record reached by walking the children index from the root, as
// "path<marker>" with "/" after folders and a marker for the change: " -"
// deleted, " >" moved, " +" new content or a new folder, " ~" implied. In the
// walk's order; the walk must reach every record once.
std::vector<std::string> Records(const CArchiveObject& list);
// The same, sorted.
std::vector<std::string> SortedRecords(const CArchiveObject& list);

ZipArchiveHandler NewHandler();

}  // namespace qv::test
