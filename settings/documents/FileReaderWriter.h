// CFileReaderWriter: whole files in and out of byte buffers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/core/StdFunc.h"
#include "platform/Com.h"
#include "platform/OutputSink.h"

class CFileReaderWriter : public CStdFunc {
  QV_DECLARE_CLASS(CFileReaderWriter, CStdFunc)
 public:
  // The whole file into `buffer`. A missing or unopenable file is false with
  // nothing reported; a short or failing read is reported.
  bool LoadBufFromFile(const std::string& path, std::vector<uint8_t>& buffer);
  // The whole buffer as the file, written to a sibling temporary file, flushed
  // and renamed over the old one, so a failure leaves the old file as it was.
  // A new file is readable by its owner only; a replaced one keeps its
  // permissions. An empty path or buffer writes nothing and is false; every
  // other failure is reported with its reason and the path.
  bool SaveBufToFile(const std::string& path, const std::vector<uint8_t>& buffer);
  // The same for content that `produce` writes into the file as it makes it;
  // a producer that fails (and reports why) leaves the old file too.
  bool SaveFileWith(const std::string& path, const std::function<bool(qv::OutputSink&)>& produce);
};

namespace qv {

// The localised "msg_err_file_write" with the system's text of the code (a
// Win32 code or an HRESULT) and the path.
void ReportFileWriteFailure(const std::string& path, uint32_t code);

// Creates the folder and its missing parents, new ones for the owner only.
HRESULT CreateFolderWithParents(const std::string& folder);

}  // namespace qv
