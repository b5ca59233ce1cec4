/*
 * Keeps the session, the connection and the last error of an internet client, and moves bodies
 * between HTTP requests and memory or sync buffers piece by piece. The body functions only install
 * callbacks; the bytes flow later, while the request is sent. A reply callback that refuses a
 * piece first records the reason in the shared error state, RecordSendFailure preserves it, and
 * ReportLastError publishes it.
 */
#include "attributes/InternetEngine.h"

#include <algorithm>
#include <cstring>

#include "attributes/SyncErrors.h"
#include "framework/core/Globals.h"

namespace qv {
namespace {

constexpr HRESULT kOutOfMemory = static_cast<HRESULT>(0x80070008);
constexpr const char* kReplyTooLong = "the server's reply is longer than the client reads";

}  // namespace

// Hands out one entry at once and gives the listing away for Next to go on with. With no entries
// the result is still S_OK, but `found` and `listing` stay untouched. `whole` must not be null.
HRESULT WholeListing::Begin(std::unique_ptr<WholeListing> whole, FindData& found,
                            std::unique_ptr<InternetListing>& listing) {
  if (whole->entries.empty()) return S_OK;
  found = whole->entries[whole->next++];
  listing = std::move(whole);
  return S_OK;
}

HRESULT WholeListing::Next(InternetListing& listing, FindData& found) {
  auto* whole = dynamic_cast<WholeListing*>(&listing);
  if (!whole) return E_FAIL;
  // The index stays put at the end, so further calls give the same answer.
  if (whole->next >= whole->entries.size()) return kInternetNoMoreFiles;
  found = whole->entries[whole->next++];
  return S_OK;
}

// The source is left with a null block, so its destructor frees nothing.
SyncByteArray::SyncByteArray(SyncByteArray&& other) noexcept
    : m_spOwner(std::move(other.m_spOwner)),
      m_pBytes(std::exchange(other.m_pBytes, nullptr)),
      m_nSize(std::exchange(other.m_nSize, 0)) {}

SyncByteArray& SyncByteArray::operator=(SyncByteArray&& other) noexcept {
  if (this != &other) {
    // Frees the old block, then builds the object anew in place. This relies on the
    // self-assignment test above and on a move constructor that cannot throw.
    this->~SyncByteArray();
    new (this) SyncByteArray(std::move(other));
  }
  return *this;
}

SyncByteArray::~SyncByteArray() {
  // The block goes back to the buffer it came from; the owner reference is released after this
  // body, so the buffer is still there.
  if (m_pBytes && m_spOwner) m_spOwner->FreeBlock(m_pBytes);
}

CInternetEngine::CInternetEngine() = default;

CInternetEngine::~CInternetEngine() { CloseInternetSession(); }

std::string CInternetEngine::UserAgent() {
  const CThreadGlobals& globals = CThreadGlobals::Instance();
  return globals.ProductTitle() + " (" + globals.GetHomeURL() + ")";
}

bool CInternetEngine::OpenInternetSession() {
  // An open session is just the held user agent text; nothing is sent here.
  m_pSession = UserAgent();
  return true;
}

bool CInternetEngine::CloseInternetSession() {
  m_pConnection.reset();
  m_pSession.reset();
  return true;
}

bool CInternetEngine::FindClose(std::unique_ptr<InternetListing>& listing) {
  listing.reset();
  return true;
}

bool CInternetEngine::GetFileSize(const std::string& path, uint64_t& size) {
  size = 0;
  FindData found;
  if (!GetFileCharacteristicsByPath(path, found)) return false;
  // Widened before the shift, or the high half would be lost: high 1 and low 5 give 4294967301.
  size = uint64_t{found.nFileSizeHigh} << 32 | found.nFileSizeLow;
  return true;
}

std::string CInternetEngine::GetLastErrorText() { return m_bError ? m_strError : std::string(); }

// Records an error as text and keeps its last line for display: "220 Hi\r\n550 No file\r\n"
// becomes "550 No file". The cut to the buffer length comes first, so the last line is sought in
// what is left.
void CInternetEngine::SetErrorText(std::string_view text) {
  m_szErrorBuffer.assign(text.substr(0, kErrorBufferLength));
  m_bError = 1;
  m_bErrorText = 1;
  m_dwErrorCode = 0;
  std::string_view kept = m_szErrorBuffer;
  if (kept.ends_with('\n')) kept.remove_suffix(1);
  if (kept.ends_with('\r')) kept.remove_suffix(1);
  const size_t lineEnd = kept.rfind("\r\n");
  m_strError = lineEnd == std::string_view::npos ? kept : kept.substr(lineEnd + 2);
}

// Unlike SetErrorText, keeps all lines of the text, up to the buffer length.
bool CInternetEngine::SetErrorFromException(const HttpFailure& failure) {
  m_szErrorBuffer.assign(std::string_view(failure.text).substr(0, kErrorBufferLength));
  m_strError = m_szErrorBuffer;
  m_bError = 1;
  m_bErrorText = 1;
  return true;
}

void CInternetEngine::SetErrorCode(uint32_t code, const CID& key) {
  m_bError = 1;
  // Makes ReportLastError publish the code with its key and not a text.
  m_bErrorText = 0;
  m_dwErrorCode = code;
  m_ErrorKey = key;
}

void CInternetEngine::SetInternetOptions() {
  if (m_pConnection) m_pConnection->SetIdleLimit(HttpConnection::DefaultIdleLimit());
}

HRESULT CInternetEngine::ReportLastError(const char* label) {
  if (!m_bError) return ReportSyncError(E_FAIL, nullptr, label);
  if (m_bErrorText) return ReportSyncError(E_FAIL, GetLastErrorText().c_str(), label);
  return ReportSyncSystemError(static_cast<int32_t>(m_dwErrorCode), nullptr, label, m_ErrorKey);
}

bool CInternetEngine::InternetFileWrite(HttpRequest& request, const char* data, size_t size) {
  // Both callbacks share this offset, so a rewind starts the body over. The data itself is not
  // copied and must outlive the sending.
  auto sent = std::make_shared<size_t>(0);
  request.SetBody(
      size,
      [data, size, sent](char* into, size_t capacity) {
        // Ten bytes at a capacity of 4 go as 4, 4 and 2, if kHttpPieceSize is no smaller; then 0.
        const size_t piece = std::min({capacity, kHttpPieceSize, size - *sent});
        std::memcpy(into, data + *sent, piece);
        *sent += piece;
        return piece;
      },
      [sent] {
        *sent = 0;
        return true;
      });
  return true;
}

bool CInternetEngine::InternetFileWriteBuffer(HttpRequest& request, ISyncBuffer* buffer) {
  if (!buffer) return false;
  SyncPosition position = nullptr;
  int32_t blocks = 0;
  uint64_t total = 0;
  if (Failed(buffer->GetHeadPosition(&position)) || Failed(buffer->GetCount(&blocks)) ||
      blocks == 0 || Failed(buffer->GetSize(&total))) {
    SetErrorText("ie::InternetFileWriteBuffer::GetHeadPosition");
    return false;
  }
  // The blocks are walked while the body goes; a block is never copied whole.
  struct Walk {
    ComPtr<ISyncBuffer> buffer;
    SyncPosition position;
    const char* block = nullptr;
    uint64_t left = 0;
  };
  // The walk holds its own reference to the buffer for as long as the callbacks live.
  auto walk = std::make_shared<Walk>(Walk{ComPtr<ISyncBuffer>(buffer), position});
  const auto rewind = [walk] {
    // Drops the rest of the current block, so the next read fetches the head block again.
    walk->left = 0;
    return Succeeded(walk->buffer->GetHeadPosition(&walk->position));
  };
  request.SetBody(total, [walk](char* into, size_t capacity) -> size_t {
    // A loop, because an empty block must be skipped: returning 0 for it would look like the end
    // of the body. A failed read returns SIZE_MAX to differ from that end.
    while (walk->left == 0) {
      if (!walk->position) return 0;
      void* bytes = nullptr;
      uint64_t size = 0;
      if (Failed(walk->buffer->GetNext(&walk->position, &bytes, &size)) || !bytes) return SIZE_MAX;
      walk->block = static_cast<const char*>(bytes);
      walk->left = size;
    }
    const size_t piece = static_cast<size_t>(std::min<uint64_t>({capacity, kHttpPieceSize, walk->left}));
    std::memcpy(into, walk->block, piece);
    walk->block += piece;
    walk->left -= piece;
    return piece;
  }, rewind);
  return true;
}

// The callback keeps the engine, the raw buffer pointer and a reference to `count`, so all three
// must outlive it.
HttpRequest::BodySink CInternetEngine::InternetFileReadBuffer(ISyncBuffer* buffer,
                                                              uint64_t& count) {
  count = 0;
  return [this, buffer, &count](std::string_view piece) {
    if (!buffer) return false;
    // Tested before anything is stored: with a limit of 100 and 90 bytes held, a piece of 11 is
    // refused whole.
    if (count + piece.size() > m_nReplyLimit) {
      SetErrorText(kReplyTooLong);
      return false;
    }
    while (!piece.empty()) {
      const size_t size = std::min(piece.size(), kHttpPieceSize);
      void* block = nullptr;
      if (Failed(buffer->AllocateBlock(&block, size))) {
        SetErrorText("ie::InternetFileReadBuffer::create_buffer");
        return false;
      }
      std::memcpy(block, piece.data(), size);
      if (Failed(buffer->AddBlockAtTail(block, size, 0, 1))) {
        // A block that was not added still belongs to this function and is freed here.
        buffer->FreeBlock(block);
        SetErrorText("ie::InternetFileReadBuffer::create_buffer");
        return false;
      }
      count += size;
      piece.remove_prefix(size);
    }
    return true;
  };
}

void CInternetEngine::RecordSendFailure(const HttpFailure& failure) {
  // A callback that refused a piece has already recorded why; the failure that follows only says
  // that it refused, so it must not replace that reason.
  if (!(m_bError && failure.text.starts_with("the reply's body was refused")))
    SetErrorFromException(failure);
}

HttpRequest::BodySink CInternetEngine::CollectReply(std::string& text, uint64_t limit) {
  return [this, &text, limit](std::string_view piece) {
    // Text already in `text` counts towards the limit.
    if (text.size() + piece.size() > limit) {
      SetErrorText(kReplyTooLong);
      return false;
    }
    text.append(piece);
    return true;
  };
}

// Joins the blocks into one. A null, unreadable or empty buffer gives an empty array with no
// report; later failures are reported.
SyncByteArray CInternetEngine::SyncBufferToByteArray(ISyncBuffer* buffer) {
  uint64_t size = 0;
  if (!buffer || Failed(buffer->GetSize(&size)) || size == 0) return {};
  SyncPosition position = nullptr;
  if (Failed(buffer->GetHeadPosition(&position))) {
    ReportSyncError(E_FAIL, nullptr, "SyncBufferToByteArray::headbuffer");
    return {};
  }
  void* bytes = nullptr;
  // One byte more for the closing zero. The block is not added to the buffer, so the walk below
  // does not meet it.
  if (Failed(buffer->AllocateBlock(&bytes, size + 1)) || !bytes) {
    ReportSyncError(kOutOfMemory, nullptr, "SyncBufferToByteArray::CreateBuffer");
    return {};
  }
  char* at = static_cast<char*>(bytes);
  uint64_t copied = 0;
  while (position) {
    void* block = nullptr;
    uint64_t blockSize = 0;
    // Keeps the copy inside the block: at a size of 10, blocks of 6 and 5 stop at the second.
    if (Failed(buffer->GetNext(&position, &block, &blockSize)) || copied + blockSize > size) {
      buffer->FreeBlock(bytes);
      ReportSyncError(E_FAIL, nullptr, "SyncBufferToByteArray::GetNext");
      return {};
    }
    std::memcpy(at + copied, block, blockSize);
    copied += blockSize;
  }
  at[copied] = '\0';
  // The size leaves out the closing zero, and the array holds the buffer so that it can free the
  // block later.
  return SyncByteArray(ComPtr<ISyncBuffer>(buffer), at, copied);
}

}  // namespace qv
