// The protocol client of a remote backend, as the backends' common base drives
// it: the internet session and the server connection, whole-file transfers,
// moves, removals, folders, listings, an item's record and size, and the
// error record every failing operation fills. Paths are remote paths with "/"
// as separator; the operations answer true for success. A client is used by
// one thread, the worker that opened its session, and takes one call at a
// time; each client's header says so.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "attributes/SyncBuffer.h"
#include "framework/core/CID.h"
#include "platform/Com.h"
#include "platform/ComPtr.h"
#include "platform/FindData.h"
#include "platform/HttpConnection.h"

namespace qv {

// Called while a file moves, with the total and the bytes done so far; its
// answer is not used, so a transfer runs until it ends.
using InternetProgressFn = int32_t (*)(const uint64_t* total, const uint64_t* done, void* context);

// A client's listing in progress, from FindFirst to FindClose.
struct InternetListing {
  virtual ~InternetListing() = default;
};

// The listing's end, as FindNext answers it (ERROR_NO_MORE_FILES).
inline constexpr HRESULT kInternetNoMoreFiles = static_cast<HRESULT>(0x80070012);

// A folder's entries read whole by FindFirst and handed out one by one, for
// the clients whose servers give a listing in one go (or in pages read at
// once).
struct WholeListing final : InternetListing {
  std::vector<FindData> entries;
  size_t next = 0;

  // The first entry into `found` and the listing into `listing`; an empty
  // folder is S_OK without a listing.
  static HRESULT Begin(std::unique_ptr<WholeListing> whole, FindData& found,
                       std::unique_ptr<InternetListing>& listing);
  // The next entry, kInternetNoMoreFiles after the last; E_FAIL for a
  // listing that is not a whole one.
  static HRESULT Next(InternetListing& listing, FindData& found);
};

// A sync buffer's bytes in one block of its own, with a zero behind them.
class SyncByteArray {
 public:
  SyncByteArray() = default;
  SyncByteArray(ComPtr<ISyncBuffer> owner, char* bytes, uint64_t size)
      : m_spOwner(std::move(owner)), m_pBytes(bytes), m_nSize(size) {}
  SyncByteArray(SyncByteArray&& other) noexcept;
  SyncByteArray& operator=(SyncByteArray&& other) noexcept;
  ~SyncByteArray();

  explicit operator bool() const { return m_pBytes != nullptr; }
  std::string_view View() const { return {m_pBytes, static_cast<size_t>(m_nSize)}; }

 private:
  ComPtr<ISyncBuffer> m_spOwner;
  char* m_pBytes = nullptr;
  uint64_t m_nSize = 0;
};

// A download's body that announces no length is held to this, and to the
// free space of the local file's file system less kDownloadFreeReserve.
inline constexpr uint64_t kUnannouncedDownloadLimit = uint64_t{16} << 30;
inline constexpr uint64_t kDownloadFreeReserve = uint64_t{64} << 20;

class CInternetEngine {
 public:
  CInternetEngine();
  virtual ~CInternetEngine();
  CInternetEngine(const CInternetEngine&) = delete;
  CInternetEngine& operator=(const CInternetEngine&) = delete;

  virtual bool OpenInternetSession();
  virtual bool CloseInternetSession();
  // Downloads the remote file into the local file; progress may be null.
  virtual bool GetFile(const std::string& remote, const std::string& local,
                       InternetProgressFn progress, void* context) = 0;
  virtual bool PutFile(const std::string& local, const std::string& remote,
                       InternetProgressFn progress, void* context) = 0;
  // Renames or moves a remote item.
  virtual bool MoveFile(const std::string& from, const std::string& to) = 0;
  virtual HRESULT RemoveFile(const std::string& path) = 0;
  virtual bool RemoveDirectory(const std::string& path) = 0;
  // Makes the folder and its missing parents; an existing folder is success.
  virtual bool CreateDir(const std::string& path) = 0;
  // The first entry of the folder, or S_OK without a listing for an empty
  // one; E_PATH_NOT_FOUND where the server tells a missing folder apart.
  virtual HRESULT FindFirst(const std::string& folder, FindData& found,
                            std::unique_ptr<InternetListing>& listing) = 0;
  // kInternetNoMoreFiles after the last entry.
  virtual HRESULT FindNext(InternetListing& listing, FindData& found) = 0;
  virtual bool FindClose(std::unique_ptr<InternetListing>& listing);
  // The size of the item's listing record; 0 and false when it cannot be read.
  virtual bool GetFileSize(const std::string& path, uint64_t& size);
  // False when the item does not exist or cannot be read.
  virtual bool GetFileCharacteristicsByPath(const std::string& path, FindData& found) = 0;
  // The last line of the recorded error; empty when none is recorded.
  virtual std::string GetLastErrorText();
  // True when uploads go to a temporary name first and are then moved into
  // place (the FTP and SFTP clients); false for the HTTP clients.
  virtual bool UseSafeUpload() { return true; }
  // Records a transport failure's text; always true.
  virtual bool SetErrorFromException(const HttpFailure& failure);
  // Records why a request got no whole reply, unless a sink that stopped it
  // has recorded its own reason.
  void RecordSendFailure(const HttpFailure& failure);
  // The request's body: the bytes, sent in pieces of kHttpPieceSize.
  virtual bool InternetFileWrite(HttpRequest& request, const char* data, size_t size);
  // The request's body: every block of the buffer, in order; an empty
  // buffer is an error.
  virtual bool InternetFileWriteBuffer(HttpRequest& request, ISyncBuffer* buffer);
  // A reply sink that appends the body to the buffer in blocks of
  // kHttpPieceSize and counts it; past m_nReplyLimit bytes it stops the
  // transfer with that reason recorded.
  virtual HttpRequest::BodySink InternetFileReadBuffer(ISyncBuffer* buffer, uint64_t& count);
  // A reply sink that appends the body to the text; past `limit` bytes it
  // stops the transfer with that reason recorded.
  HttpRequest::BodySink CollectReply(std::string& text, uint64_t limit);

  // True when the last failure was the server saying the item is not there,
  // the one failure after which an item counts as gone.
  virtual bool IsNotFoundFailure() { return false; }

  // Records a text error; only its last line is GetLastErrorText's.
  void SetErrorText(std::string_view text);
  // A coded error with the key of the user message that explains it.
  void SetErrorCode(uint32_t code, const CID& key);
  // The connection's idle limits (a day unless the process sets another).
  void SetInternetOptions();
  // The recorded error as a storage error with the backend's label.
  HRESULT ReportLastError(const char* label);
  // A coded error of the service (a code with its message key) is recorded.
  bool HasErrorCode() const { return m_bError && !m_bErrorText; }
  uint32_t ErrorCode() const { return m_dwErrorCode; }
  const CID& ErrorKey() const { return m_ErrorKey; }

  // The content type of the file name's extension: true when it is known,
  // else false with "binary/octet-stream".
  static bool GetMimeType(std::string_view fileName, std::string& type);
  // The buffer's bytes in one array, or none for an empty buffer.
  static SyncByteArray SyncBufferToByteArray(ISyncBuffer* buffer);

  // The longest reply body read into a buffer.
  uint64_t m_nReplyLimit = kReplyBodyLimit;
  // The most a download whose reply announces no length may bring, beside
  // the free space its local file may take.
  uint64_t m_nUnannouncedDownloadLimit = kUnannouncedDownloadLimit;

 protected:
  friend class ListedDownload;

  // The size the listing gave the file the downloads of a ListedDownload's
  // scope fetch; none when it is not known.
  std::optional<uint64_t> m_ListedDownloadSize;
  // The product title and the maker's home address, as the servers see us.
  static std::string UserAgent();

  std::optional<std::string> m_pSession;  // the user agent while a session is open
  std::unique_ptr<HttpConnection> m_pConnection;
  int32_t m_bError = 0;
  int32_t m_bErrorText = 0;
  std::string m_strError;
  uint32_t m_dwErrorCode = 0;
  CID m_ErrorKey;
  std::string m_szErrorBuffer;  // at most kErrorBufferLength characters

  static constexpr size_t kErrorBufferLength = 4095;
};

// The client's downloads held to a listed size while this lives.
class ListedDownload {
 public:
  ListedDownload(CInternetEngine& client, uint64_t size) : m_Client(client) {
    m_Client.m_ListedDownloadSize = size;
  }
  ~ListedDownload() { m_Client.m_ListedDownloadSize.reset(); }
  ListedDownload(const ListedDownload&) = delete;
  ListedDownload& operator=(const ListedDownload&) = delete;

 private:
  CInternetEngine& m_Client;
};

}  // namespace qv
