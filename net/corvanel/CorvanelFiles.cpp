/*
 * Carries out file operations on a logged-in session by exchanging numbered requests and replies.
 * Each operation builds its request in the session's send buffer under the next sequence, sends it
 * and checks that the reply carries the same sequence and answers the same kind. Operations with
 * one reply use ReceiveOneReply; listing, download and upload run in ReplyLoop, where the visitor
 * handles a reply and sends the following request itself. Because the buffer and the sequence
 * belong to the session, one operation must end before another starts on it.
 */
#include "net/corvanel/CorvanelFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "net/LocalFile.h"
#include "net/corvanel/CorvanelRequests.h"
#include "net/corvanel/CorvanelTransport.h"
#include "platform/AtomicFile.h"
#include "platform/ErrorCodes.h"
#include "platform/TransferCancel.h"

namespace qv {

using namespace corvanel;

namespace {

// The greeting sets bufferSize and CorvanelLogin sets the socket, so a session that never got that
// far is turned away before its send buffer or socket is used. The validity test must stay first,
// as the others read through the pointer.
bool IsLoggedIn(const CorvanelSession* session) {
  return CorvanelIsValid(session) && session->bufferSize != 0 && session->socket != nullptr;
}

// Goes by way of the Win32 code so that errors of open, fstat and pread end in the same statuses
// as those AtomicFile reports.
CorvanelStatus StatusOfErrno(int error) { return StatusOfWin32Error(Win32ErrorFromErrno(error)); }

bool Send(CorvanelSession& session, size_t length) {
  return CorvanelSendMessage(session, session.sendBuffer.data(), length);
}

// The next request's sequence.
uint16_t Next(CorvanelSession& session) { return ++session.sequence; }

// For operations that end with one reply. A status other than success from the reply header is
// returned before the answered kind is compared, so the caller sees the server's error rather than
// kProtocolError.
CorvanelStatus ReceiveOneReply(CorvanelSession& session, uint16_t kind, CorvanelMessage& message) {
  const CorvanelStatus received = CorvanelReceiveMessage(session, message);
  if (received == kClosed) CorvanelLog(session, "client: server is terminated");
  if (received != kSuccess) return received;
  // Next stored the request's number in the session, so the reply must repeat it; a reply left
  // over from an earlier request would otherwise be taken for this one's.
  if (message.sequence != session.sequence) return kIntegrityViolation;
  if (message.kind != kReply) return kProtocolError;
  CorvanelReplyHeader header;
  if (const CorvanelStatus status = CorvanelParseReplyHeader(message, header); status != kSuccess)
    return status;
  return header.answeredKind == kind ? kSuccess : kProtocolError;
}

// Reads replies until the visitor answers something other than "goes on".
CorvanelStatus ReplyLoop(CorvanelSession& session,
                         const std::function<CorvanelStatus(const CorvanelMessage&)>& visit) {
  for (;;) {
    CorvanelMessage message;
    const CorvanelStatus received = CorvanelReceiveMessage(session, message);
    if (received == kClosed) {
      CorvanelLog(session, "client: server is terminated");
      return kClosed;
    }
    // Nothing to visit yet, so the visitor is not called and the session is read again.
    if (received == kGoesOn) continue;
    if (received != kSuccess) return received;
    // Compared with the session's current number on each round: if the visitor answered reply 8 by
    // sending request 9, a second reply 8 fails here.
    if (message.sequence != session.sequence) return kIntegrityViolation;
    if (message.kind != kReply) return kProtocolError;
    // A visitor that returns kGoesOn must have sent a request, or the loop would wait for a reply
    // nobody was asked for.
    if (const CorvanelStatus status = visit(message); status != kGoesOn) return status;
  }
}

// The reply's status and answered kind, as the download and upload need them.
CorvanelStatus CheckReply(const CorvanelMessage& message, uint16_t kind) {
  CorvanelReplyHeader header;
  if (const CorvanelStatus status = CorvanelParseReplyHeader(message, header); status != kSuccess)
    return status;
  return header.answeredKind == kind ? kSuccess : kProtocolError;
}

}  // namespace

// "/a//b///c" becomes "/a/b/c". A slash at the end stays, as one slash, and an empty path stays
// empty.
std::string CorvanelLocalPath(std::string_view path) {
  std::string folded;
  folded.reserve(path.size());
  for (const char c : path)
    if (c != '/' || folded.empty() || folded.back() != '/') folded += c;
  return folded;
}

// When no message can be built, nothing is sent and the result is kAccessDenied; the sequence has
// moved on all the same, which does no harm as replies are compared with the latest number.
CorvanelStatus CorvanelSendRequest(CorvanelSession* session, std::string_view path, uint16_t kind) {
  if (!IsLoggedIn(session)) return kInvalidArgument;
  const size_t length = CorvanelBuildPathRequest(
      session->sendBuffer.data(), session->sendBuffer.size(), kind, Next(*session), path);
  if (length == 0) return kAccessDenied;
  if (!Send(*session, length)) return kClosed;
  CorvanelMessage message;
  return ReceiveOneReply(*session, kind, message);
}

CorvanelStatus CorvanelCreateFolder(CorvanelSession* session, std::string_view path) {
  return CorvanelSendRequest(session, path, kCreateFolder);
}
CorvanelStatus CorvanelDeleteFolder(CorvanelSession* session, std::string_view path) {
  return CorvanelSendRequest(session, path, kDeleteFolder);
}
CorvanelStatus CorvanelDeleteFile(CorvanelSession* session, std::string_view path) {
  return CorvanelSendRequest(session, path, kDeleteFile);
}

// Does its own exchange instead of calling CorvanelSendRequest, because it needs the reply's body
// after the status. `info` is touched only once the reply has passed the checks.
CorvanelStatus CorvanelGetItemInfo(CorvanelSession* session, std::string_view path,
                                   CorvanelItemInfo& info) {
  if (!IsLoggedIn(session)) return kInvalidArgument;
  const size_t length = CorvanelBuildPathRequest(
      session->sendBuffer.data(), session->sendBuffer.size(), kItemInfo, Next(*session), path);
  if (length == 0) return kAccessDenied;
  if (!Send(*session, length)) return kClosed;
  CorvanelMessage message;
  if (const CorvanelStatus status = ReceiveOneReply(*session, kItemInfo, message);
      status != kSuccess)
    return status;
  return CorvanelReadItemInfo(message, info);
}

CorvanelStatus CorvanelMoveItem(CorvanelSession* session, std::string_view from,
                                std::string_view to) {
  if (!IsLoggedIn(session)) return kInvalidArgument;
  const size_t length = CorvanelBuildMove(session->sendBuffer.data(), session->sendBuffer.size(),
                                          Next(*session), from, to);
  if (length == 0) return kAccessDenied;
  if (!Send(*session, length)) return kClosed;
  CorvanelMessage message;
  return ReceiveOneReply(*session, kMove, message);
}

// Asks for the first page without a marker, then for each further page with the marker of the page
// before, until a reply's status says the listing is over. The items go to onItem as they arrive,
// so a listing that fails later has already handed some on.
CorvanelStatus CorvanelListFolder(CorvanelSession* session, std::string_view path,
                                  const std::function<void(const CorvanelListItem&)>& onItem) {
  if (!IsLoggedIn(session)) return kInvalidArgument;
  CorvanelSession& s = *session;
  size_t length =
      CorvanelBuildList(s.sendBuffer.data(), s.sendBuffer.size(), Next(s), path, nullptr);
  if (length == 0) return kAccessDenied;
  if (!Send(s, length)) return kClosed;
  std::string previousMarker;
  bool continued = false;
  return ReplyLoop(s, [&](const CorvanelMessage& message) -> CorvanelStatus {
    CorvanelReplyHeader header;
    // Kept rather than returned at once: the status also tells whether more pages follow, and a
    // reply with an error may still hold items.
    const CorvanelStatus status = CorvanelParseReplyHeader(message, header);
    if (header.answeredKind != kListFolder) return kProtocolError;
    std::string_view marker;
    const size_t items = CorvanelReadListItems(message, onItem, marker);
    // Classes 1 and 2 end the listing as a success, class 3 asks for another page, and the rest
    // goes back to the caller as the error.
    switch (StatusClass(status)) {
      case 1:
      case 2:
        return kSuccess;
      case 3:
        break;
      default:
        return status;
    }
    // A page that promises more but holds no items ends the listing with the server's own status,
    // not with kSuccess.
    if (items == 0) return status;
    // A server that answers the same page again would keep the listing going
    // for ever.
    if (continued && marker == previousMarker) return kProtocolError;
    // Copied into a string that outlives this call, since `marker` is only a view. `continued`
    // keeps an empty first marker from looking like a repeat of the initially empty
    // previousMarker.
    previousMarker = marker;
    continued = true;
    length = CorvanelBuildList(s.sendBuffer.data(), s.sendBuffer.size(), Next(s), path, &marker);
    if (length == 0) return kProtocolError;
    return Send(s, length) ? kGoesOn : kClosed;
  });
}

// Asks for one piece at a time, each from the count of bytes already written. The returns before
// Commit leave the file at localPath as it was.
CorvanelStatus CorvanelGetFile(CorvanelSession* session, std::string_view serverPath,
                               const std::string& localPath) {
  if (!IsLoggedIn(session)) return kInvalidArgument;
  if (IsTransferCancelled()) return kStopped;
  CorvanelSession& s = *session;
  // Opened before the first request, so a local path that cannot be written costs no exchange with
  // the server. Mode 0600 gives access to the owner alone.
  AtomicFile target(CorvanelLocalPath(localPath), 0600);
  if (!target.Open()) return StatusOfWin32Error(target.ErrorCode());
  size_t length =
      CorvanelBuildGetPiece(s.sendBuffer.data(), s.sendBuffer.size(), Next(s), serverPath, 0);
  if (length == 0) return kAccessDenied;
  if (!Send(s, length)) return kClosed;
  uint64_t total = 0;
  uint64_t received = 0;
  const CorvanelStatus status = ReplyLoop(s, [&](const CorvanelMessage& message) -> CorvanelStatus {
    if (const CorvanelStatus checked = CheckReply(message, kGetPiece); checked != kSuccess)
      return checked;
    CorvanelPiece piece;
    if (const CorvanelStatus read = CorvanelReadPiece(message, piece); read != kSuccess)
      return read;
    // Pieces come in order, each where the last one ended, none past the
    // size the first one gave: so the file is whole when the count is in.
    if (received == 0 && !piece.hasTotalSize) return kProtocolError;
    // Must come before the bound below, which needs the total. Later pieces cannot change it.
    if (received == 0) total = piece.totalSize;
    // The subtraction cannot wrap, as received never exceeds total, whereas a sum could. With 900
    // of 1000 bytes in, the piece must start at 900 and hold at most 100.
    if (piece.offset != received || piece.data.size() > total - received) return kProtocolError;
    // An empty piece is right only for an empty file, where total is 0 and the download ends
    // below. Elsewhere it would make the client ask for the same offset again and again.
    if (piece.data.empty() && received < total) return kProtocolError;
    if (!target.Write(reinterpret_cast<const char*>(piece.data.data()), piece.data.size()))
      return StatusOfWin32Error(target.ErrorCode());
    received += piece.data.size();
    if (received == total) return kSuccess;
    // Tested after the end of the file, so a download whose last byte is in is not reported as
    // stopped.
    if (IsTransferCancelled()) return kStopped;
    length = CorvanelBuildGetPiece(s.sendBuffer.data(), s.sendBuffer.size(), Next(s), serverPath,
                                   received);
    if (length == 0) return kProtocolError;
    return Send(s, length) ? kGoesOn : kClosed;
  });
  if (status != kSuccess) return status;
  // The data is on disk before the rename, so the name never stands for a
  // file the disk has not taken whole; the folder is not waited for: a
  // rename a power cut undoes leaves the old file, whole too.
  return target.Commit(FolderFlush::Skip) ? kSuccess : StatusOfWin32Error(target.ErrorCode());
}

// Sends a piece, waits for the server to say how much it took, and goes on from there; the closing
// message follows when the offset reaches the file's end.
CorvanelStatus CorvanelPutFile(CorvanelSession* session, const std::string& localPath,
                               std::string_view serverPath) {
  if (!IsLoggedIn(session)) return kInvalidArgument;
  if (IsTransferCancelled()) return kStopped;
  CorvanelSession& s = *session;
  const LocalFile file(open(CorvanelLocalPath(localPath).c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return StatusOfErrno(errno);
  uint8_t* buffer = s.sendBuffer.data();
  const size_t capacity = s.sendBuffer.size();
  // Cannot wrap or be 0: the login refuses a buffer smaller than the overhead plus one byte.
  const size_t pieceSize = capacity - kCorvanelPutOverhead;
  uint64_t sentOffset = 0;
  size_t sentCount = 0;
  bool closing = false;
  // The message for `offset`: a piece read straight into the send buffer, or
  // the closing message once the file's end is reached.
  auto build = [&](uint64_t offset, CorvanelStatus& failure) -> size_t {
    // The size is read anew for each message, so a file that grows during the upload is sent to
    // its new end, and one that shrinks is closed earlier.
    struct stat status {};
    if (fstat(file.Get(), &status) != 0) {
      failure = StatusOfErrno(errno);
      return 0;
    }
    // An empty file comes here at offset 0, so its closing message is the only one sent.
    if (offset >= static_cast<uint64_t>(status.st_size)) {
      closing = true;
      failure = kAccessDenied;
      return CorvanelBuildPathRequest(buffer, capacity, kPutFile, Next(s), serverPath);
    }
    // Reads by offset and not from a file position, because the server may take less than was
    // sent: if it takes 3000 of 4000 bytes sent from 8000, the next read starts at 11000.
    const ssize_t read =
        pread(file.Get(), buffer + kCorvanelPutDataOffset, pieceSize, static_cast<off_t>(offset));
    // Zero bytes below the size just read means the file was cut short in between.
    if (read <= 0) {
      failure = read < 0 ? StatusOfErrno(errno) : kProtocolError;
      return 0;
    }
    // Remembered for the visitor, which holds the server's answer against the piece last sent.
    sentOffset = offset;
    sentCount = static_cast<size_t>(read);
    failure = kAccessDenied;
    return CorvanelFinishPutPiece(buffer, capacity, Next(s), offset, sentCount);
  };
  CorvanelStatus failure = kSuccess;
  size_t length = build(0, failure);
  if (length == 0) return failure;
  if (!Send(s, length)) return kClosed;
  return ReplyLoop(s, [&](const CorvanelMessage& message) -> CorvanelStatus {
    if (const CorvanelStatus checked = CheckReply(message, kPutFile); checked != kSuccess)
      return checked;
    CorvanelPutAnswer answer;
    if (const CorvanelStatus read = CorvanelReadPutAnswer(message, answer); read != kSuccess)
      return read;
    // Only the closing message is answered with nothing taken; a piece's
    // answer must move the upload on, and by no more than was sent.
    if (closing) return answer.count == 0 ? kSuccess : kProtocolError;
    const uint64_t next = answer.offset + answer.count;
    if (answer.count == 0 || answer.offset != sentOffset || next > sentOffset + sentCount)
      return kProtocolError;
    // The server renames an upload into place only at its closing message.
    if (IsTransferCancelled()) return kStopped;
    CorvanelStatus buildFailure = kSuccess;
    length = build(next, buildFailure);
    if (length == 0) return kProtocolError;
    return Send(s, length) ? kGoesOn : kClosed;
  });
}

}  // namespace qv
