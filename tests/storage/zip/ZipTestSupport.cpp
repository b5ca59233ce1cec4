/*
 * Turns archive lists and outside tools into plain values the zip tests can compare. Records walks
 * a list's tree and writes each item as one line of text with its state, and SortedRecords puts
 * those lines in an order that doesn't depend on filing. ToolListing runs 7zz through RunTool and
 * reads its listing into entries, a second opinion on the archive that doesn't use the code being
 * tested.
 */
#include "tests/storage/zip/ZipTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "tests/support/Files.h"
#include "tests/support/Programs.h"

namespace qv::test {
namespace {

// A folder's line comes before those of its children, and the starting folder itself gets none.
// GetNextChild moves the position on, which ends the loop.
void Walk(const CArchiveObject& list, const CArchiveItem& folder, std::vector<std::string>& out) {
  for (CArchiveObject::ChildPosition position = list.GetFirstChild(folder.Path()); position;) {
    const CArchiveItem* item = list.GetNextChild(position);
    std::string line = item->Path() + (item->IsFolder() ? "/" : "");
    if (item->IsImpliedFolder()) line += " ~";
    switch (item->GetChange()) {
      case CArchiveItem::Change::kNone:
        break;
      case CArchiveItem::Change::kDeleted:
        line += " -";
        break;
      case CArchiveItem::Change::kMoved:
        line += " >";
        break;
      case CArchiveItem::Change::kContent:
        line += " +";
        break;
    }
    out.push_back(line);
    if (item->IsFolder()) Walk(list, *item, out);
  }
}

}  // namespace

// The working folder belongs to the whole process, so nothing else may depend on it while a tool
// runs. It is put back afterwards.
ToolRun RunTool(const std::string& folder, std::vector<std::string> arguments,
                const std::string& input) {
  ToolRun run;
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  run.status = RunProgramWithInput(std::move(arguments), input, run.output);
  std::filesystem::current_path(before);
  return run;
}

// Folders come about as parents of files, so an empty folder can't be asked for here.
void WriteTree(const std::string& folder, const std::map<std::string, std::string>& files) {
  for (const auto& [path, content] : files) {
    const std::filesystem::path file = std::filesystem::path(folder) / path;
    std::filesystem::create_directories(file.parent_path());
    WriteFile(file.string(), content);
  }
}

std::vector<std::pair<std::string, ToolEntry>> ToolListing(const std::string& archive,
                                                           const std::string& password) {
  const ToolRun run = RunTool(std::filesystem::path(archive).parent_path().string(),
                              {"7zz", "l", "-slt", archive}, password + "\n");
  EXPECT_EQ(run.status, 0) << run.output;
  std::vector<std::pair<std::string, ToolEntry>> entries;
  // Skips the part on the archive itself, which has a Path line of its own and would count as an
  // entry. Without the dashes find gives npos, which min turns into the end of the text, so no
  // entries result.
  std::istringstream lines(
      run.output.substr(std::min(run.output.find("----------"), run.output.size())));
  for (std::string line; std::getline(lines, line);) {
    const size_t equals = line.find(" = ");
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals), value = line.substr(equals + 3);
    // A Path line starts a new entry, and the lines up to the next one fill it.
    if (key == "Path") entries.emplace_back(value, ToolEntry{});
    if (entries.empty()) continue;
    ToolEntry& entry = entries.back().second;
    if (key == "CRC") entry.crc = value;
    if (key == "Packed Size") entry.packedSize = value;
    if (key == "Method") entry.method = value;
    if (key == "Attributes") entry.attributes = value;
    if (key == "Encrypted") entry.encrypted = value;
    if (key == "Folder") entry.folder = value == "+";
  }
  return entries;
}

std::vector<std::string> Records(const CArchiveObject& list) {
  std::vector<std::string> records;
  Walk(list, list.Root(), records);
  // Deleted items are listed as well, so the walk must reach exactly as many items as the list
  // counts.
  EXPECT_EQ(records.size(), list.GetCount());
  return records;
}

std::vector<std::string> SortedRecords(const CArchiveObject& list) {
  std::vector<std::string> records = Records(list);
  std::sort(records.begin(), records.end());
  return records;
}

ZipArchiveHandler NewHandler() {
  ZipArchiveHandler handler;
  std::string error;
  // A failure is reported but doesn't end the test, so the caller then gets whatever handler there
  // is.
  EXPECT_EQ(CreateZipArchiveHandler(handler, &error), S_OK) << error;
  return handler;
}

}  // namespace qv::test
