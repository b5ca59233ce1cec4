// A protocol client over a local folder for the tests of the remote backend
// base: remote paths are paths below the folder. Its failures can be
// switched on one by one, and it records what it was asked to upload.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "attributes/InternetEngine.h"
#include "platform/FileTime.h"

namespace qv::test {

class CLocalFolderEngine final : public CInternetEngine {
 public:
  explicit CLocalFolderEngine(std::string folder = {}) : m_StrFolder(std::move(folder)) {}

  std::string m_StrFolder;
  bool m_bSafeUpload = true;
  bool m_bFailTemporaryPut = false;  // uploads into the metadata folder's "temp" break off
  bool m_bFailDirectPut = false;     // uploads to any other name fail
  bool m_bFailMove = false;
  bool m_bSizeDiffersAfterMove = false;   // a moved file lists one byte longer
  bool m_bLookUpsFail = false;            // item look-ups fail as on a lost connection
  std::vector<std::string> m_Puts;        // remote names, in order
  std::vector<std::string> m_PutSources;  // the local files they came from
  int m_nGets = 0;
  size_t m_nProgressPiece = 65536;

  std::string Local(const std::string& remote) const {
    return m_StrFolder + (remote.starts_with('/') ? "" : "/") + remote;
  }

  bool GetFile(const std::string& remote, const std::string& local, InternetProgressFn,
               void*) override {
    ++m_nGets;
    std::error_code error;
    std::filesystem::copy_file(Local(remote), local,
                               std::filesystem::copy_options::overwrite_existing, error);
    return Done(!error, "cannot download " + remote);
  }

  bool PutFile(const std::string& local, const std::string& remote, InternetProgressFn progress,
               void* context) override {
    m_Puts.push_back(remote);
    m_PutSources.push_back(local);
    const bool temporary = remote.find("/_QUELVAR/temp/") != std::string::npos;
    if (temporary && m_bFailTemporaryPut) {
      // As a connection lost halfway leaves it: the start of the file.
      std::ofstream(Local(remote), std::ios::binary) << "part";
      return Done(false, "upload refused: " + remote);
    }
    if (!temporary && m_bFailDirectPut) return Done(false, "upload refused: " + remote);
    std::ifstream in(local, std::ios::binary);
    std::ofstream out(Local(remote), std::ios::binary | std::ios::trunc);
    if (!in || !out) return Done(false, "cannot upload " + remote);
    in.seekg(0, std::ios::end);
    const uint64_t total = static_cast<uint64_t>(in.tellg());
    in.seekg(0);
    std::string piece(m_nProgressPiece, '\0');
    uint64_t done = 0;
    do {
      in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
      out.write(piece.data(), in.gcount());
      done += static_cast<uint64_t>(in.gcount());
      if (progress) progress(&total, &done, context);
    } while (in && done < total);
    return Done(static_cast<bool>(out.flush()), "cannot write " + remote);
  }

  bool MoveFile(const std::string& from, const std::string& to) override {
    if (m_bFailMove) return Done(false, "move refused");
    std::error_code error;
    std::filesystem::rename(Local(from), Local(to), error);
    if (!error) m_StrMoved = to;
    return Done(!error, "cannot move " + from);
  }

  HRESULT RemoveFile(const std::string& path) override {
    std::error_code error;
    return Done(std::filesystem::remove(Local(path), error), "cannot remove " + path) ? S_OK
                                                                                      : E_FAIL;
  }

  bool RemoveDirectory(const std::string& path) override {
    std::error_code error;
    std::filesystem::remove_all(Local(path), error);
    return Done(!error, "cannot remove " + path);
  }

  // The backend base lists through its own reads, not through the client.
  HRESULT FindFirst(const std::string&, FindData&, std::unique_ptr<InternetListing>&) override {
    return E_NOTIMPL;
  }
  HRESULT FindNext(InternetListing&, FindData&) override { return E_NOTIMPL; }

  bool CreateDir(const std::string& path) override {
    std::error_code error;
    std::filesystem::create_directories(Local(path), error);
    return Done(!error, "cannot create " + path);
  }

  bool GetFileCharacteristicsByPath(const std::string& path, FindData& found) override {
    m_bNotFound = false;
    if (m_bLookUpsFail) return Done(false, "the connection was lost");
    struct stat status {};
    if (lstat(Local(path).c_str(), &status) != 0) {
      m_bNotFound = errno == ENOENT;
      return Done(false, "no item " + path);
    }
    uint64_t size = S_ISDIR(status.st_mode) ? 0 : static_cast<uint64_t>(status.st_size);
    if (m_bSizeDiffersAfterMove && path == m_StrMoved) ++size;
    found.dwFileAttributes = S_ISDIR(status.st_mode) ? kFileAttributeDirectory : 0;
    found.ftLastWriteTime = kUnixEpochAsFileTime +
                            static_cast<uint64_t>(status.st_mtim.tv_sec) * 10'000'000 +
                            static_cast<uint64_t>(status.st_mtim.tv_nsec) / 100;
    found.nFileSizeHigh = static_cast<uint32_t>(size >> 32);
    found.nFileSizeLow = static_cast<uint32_t>(size);
    found.cFileName = path.substr(path.rfind('/') + 1);
    return true;
  }

  std::string GetLastErrorText() override { return m_StrError; }
  bool UseSafeUpload() override { return m_bSafeUpload; }
  bool IsNotFoundFailure() override { return m_bNotFound; }

 private:
  bool Done(bool succeeded, std::string error) {
    if (!succeeded) m_StrError = std::move(error);
    return succeeded;
  }

  std::string m_StrError;
  std::string m_StrMoved;
  bool m_bNotFound = false;
};

}  // namespace qv::test
