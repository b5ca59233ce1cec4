/*
 * Carries one request and one reply per connection between a client and the service. On the
 * server, Read collects requests from several connections at once in pending_, moves the chosen
 * one to exchange_, and Write answers it and closes it; a client connects in Create, writes, then
 * reads. Read, Write and Close hold lock_ for their whole run, while Cancel goes without it to
 * reach a waiting Read. ReadMore does the framing for both sides.
 */
#include "service/RequestChannel.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/ErrorCodes.h"
#include "service/ServicePaths.h"

namespace qv {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* kServiceSocketFolder = "/run/brindlevane";

// Low byte first: 0x2C 0x01 is 300. Needs at least two bytes.
size_t MessageLength(const std::vector<uint8_t>& bytes) {
  return static_cast<size_t>(bytes[0] | bytes[1] << 8);
}

// clear() alone would leave the old bytes in the vector's storage.
void Wipe(std::vector<uint8_t>& bytes) {
  std::fill(bytes.begin(), bytes.end(), uint8_t{0});
  bytes.clear();
}

// The service's own folder: root's, 0755, no link.
uint32_t PrepareSocketFolder(const std::string& path) {
  // A socket path elsewhere, as the environment variable may name, keeps its folder as it is.
  if (path.rfind(std::string(kServiceSocketFolder) + "/", 0) != 0) return 0;
  // A folder that exists already is accepted here; the lstat below then decides whether it is fit
  // for use.
  if (mkdir(kServiceSocketFolder, 0755) != 0 && errno != EEXIST) return Win32ErrorFromErrno(errno);
  struct stat info {};
  if (lstat(kServiceSocketFolder, &info) != 0) return Win32ErrorFromErrno(errno);
  if (!S_ISDIR(info.st_mode) || info.st_uid != 0) return kWin32AccessDenied;
  // The umask cuts the mode given to mkdir: with 077 the folder would be 0700 and other users
  // could not reach the socket.
  return chmod(kServiceSocketFolder, 0755) == 0 ? 0 : Win32ErrorFromErrno(errno);
}

// Rounds up, so 0.4 ms left becomes 1 and poll does not spin on 0. A deadline that has passed
// gives 0, since a negative timeout would make poll wait forever.
milliseconds Until(Clock::time_point deadline) {
  return std::max(milliseconds(0),
                  std::chrono::ceil<milliseconds>(deadline - Clock::now()));
}

}  // namespace

std::string ServiceSocketPath() {
  if (const char* path = std::getenv("QUELVAR_SERVICE_SOCKET"); path && *path) return path;
  return std::string(kServiceSocketFolder) + "/__DrevlanBrindlevaneSH";
}

uint32_t IpcChannel::Create(Side side, std::unique_ptr<IpcChannel>& channel,
                            const std::string& path) {
  // Kept in a local until everything has worked, so a failure leaves the caller's channel as it
  // was.
  std::unique_ptr<IpcChannel> made(new IpcChannel(side, GetSharedPageSize()));
  if (side == Side::kServer) {
    if (const uint32_t error = PrepareSocketFolder(path)) return error;
    const HRESULT listened = made->listener_.Listen(path, SocketPeers::kAnyUser);
    if (listened != S_OK) return Win32CodeOf(listened);
  } else {
    const HRESULT connected = made->connection_.Connect(path, SocketPeers::kThisUserOrRoot);
    // A socket nobody listens on is no service either.
    if (connected == HResultFromErrno(ECONNREFUSED)) return kChannelNoService;
    if (connected != S_OK) return Win32CodeOf(connected);
  }
  made->open_ = true;
  channel = std::move(made);
  return kChannelDone;
}

IpcChannel::~IpcChannel() { Close(); }

bool IpcChannel::IsOpen() const { return open_; }

// Takes no lock: a waiting Read holds lock_, so Cancel would otherwise be stuck until that Read
// ended by itself.
uint32_t IpcChannel::Cancel() {
  if (!IsOpen()) return kChannelClosed;
  cancel_.Set();
  return kChannelDone;
}

uint32_t IpcChannel::Close() {
  std::lock_guard hold(lock_);
  // Only the first Close finds open_ true; a later one, such as the destructor's, returns here.
  if (!open_.exchange(false)) return kChannelClosed;
  EndExchange();
  pending_.clear();
  listener_.Close();
  return kChannelDone;
}

// A client connects only in Create, so after this its channel cannot carry another exchange.
void IpcChannel::EndExchange() {
  if (side_ == Side::kServer)
    exchange_.reset();
  else
    connection_.Close();
}

LocalConnection* IpcChannel::ExchangeConnection() {
  if (side_ == Side::kServer) return exchange_ ? &exchange_->connection : nullptr;
  return connection_.IsOpen() ? &connection_ : nullptr;
}

uint32_t IpcChannel::Write(const uint8_t* message, size_t length) {
  std::lock_guard hold(lock_);
  LocalConnection* const peer = ExchangeConnection();
  if (!peer) return side_ == Side::kServer ? kChannelFailed : kChannelClosed;
  // Checked before anything is sent and before the exchange ends, so the server can still send a
  // shorter answer. With a page of 4096 bytes the longest message is 4094.
  if (length + 2 > pageSize_) return kChannelTooLarge;
  std::vector<uint8_t> framed(length + 2);
  framed[0] = static_cast<uint8_t>(length);
  framed[1] = static_cast<uint8_t>(length >> 8);
  std::memcpy(framed.data() + 2, message, length);
  const bool sent = peer->SendAll(framed.data(), framed.size(), kRequestDeadline);
  Wipe(framed);
  // The server's exchange ends with its answer.
  if (side_ == Side::kServer) EndExchange();
  return sent ? kChannelDone : kChannelFailed;
}

uint32_t IpcChannel::Read(uint8_t* buffer, size_t capacity, size_t& received,
                          milliseconds timeout, PeerCredentials* caller) {
  // Held for the whole wait, so a Write or Close from another thread waits until this Read
  // returns.
  std::lock_guard hold(lock_);
  received = 0;
  if (side_ == Side::kServer) {
    if (!listener_.IsListening()) return kChannelClosed;
    return ReadRequest(buffer, capacity, received, timeout, caller);
  }
  if (!connection_.IsOpen()) return kChannelClosed;
  return ReadReply(buffer, capacity, received, timeout);
}

uint32_t IpcChannel::ReadReply(uint8_t* buffer, size_t capacity, size_t& received,
                               milliseconds timeout) {
  const Clock::time_point deadline =
      timeout.count() < 0 ? Clock::time_point::max() : Clock::now() + timeout;
  std::vector<uint8_t> reply;
  // Room for the largest message up front, so the vector never moves and leaves a copy of earlier
  // bytes behind in freed memory.
  reply.reserve(pageSize_);
  for (;;) {
    // Worked out anew on each pass, so a reply that trickles in does not stretch the timeout.
    const milliseconds left = timeout.count() < 0 ? kWaitForever : Until(deadline);
    pollfd ready[2] = {{cancel_.WaitFd(), POLLIN, 0}, {connection_.Fd(), POLLIN, 0}};
    const int polled = poll(ready, 2, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return kChannelFailed;
    // Looked at before the connection, so a cancel wins even when the reply has arrived too.
    if (ready[0].revents && cancel_.ClaimSignal()) return kChannelFailed;
    if (!ready[1].revents) continue;
    switch (ReadMore(connection_, reply, capacity)) {
      case Progress::kWaiting:
        continue;
      case Progress::kDropped:
        // The server closed the connection before a whole reply came, as it also does when the
        // user has too many connections open.
        return kChannelFailed;
      case Progress::kTooLarge:
        return kChannelTooLarge;
      case Progress::kComplete:
        received = MessageLength(reply);
        // Fits: ReadMore reports a length above capacity as too large.
        std::memcpy(buffer, reply.data() + 2, received);
        Wipe(reply);
        return kChannelDone;
    }
  }
}

uint32_t IpcChannel::ReadRequest(uint8_t* buffer, size_t capacity, size_t& received,
                                 milliseconds timeout, PeerCredentials* caller) {
  // A request read before and not answered gets no answer.
  EndExchange();
  const Clock::time_point deadline =
      timeout.count() < 0 ? Clock::time_point::max() : Clock::now() + timeout;
  std::vector<pollfd> ready;
  for (;;) {
    const Clock::time_point now = Clock::now();
    // A request that came whole waits for its turn, however long that takes.
    std::erase_if(pending_, [&](const auto& pending) {
      return pending->progress == Progress::kWaiting && pending->deadline <= now;
    });
    const bool oneWaits = std::any_of(pending_.begin(), pending_.end(), [](const auto& pending) {
      return pending->progress != Progress::kWaiting;
    });
    // With a whole request at hand, poll only looks and does not sleep. Otherwise it sleeps until
    // the nearest deadline: a caller with 30 seconds left and a connection with 2 wake it after 2,
    // and the next pass drops that connection.
    Clock::time_point wake = oneWaits ? now : deadline;
    for (const auto& pending : pending_) wake = std::min(wake, pending->deadline);
    const milliseconds left = wake == Clock::time_point::max() ? kWaitForever : Until(wake);

    ready.assign({{cancel_.WaitFd(), POLLIN, 0}, {listener_.WaitFd(), POLLIN, 0}});
    for (const auto& pending : pending_) ready.push_back({pending->connection.Fd(), POLLIN, 0});
    const int polled = poll(ready.data(), ready.size(), static_cast<int>(left.count()));
    // An interrupted poll reports nothing ready, so the rest of the pass finds no new data and the
    // loop goes round again.
    if (polled < 0 && errno != EINTR) return kChannelFailed;
    if (ready[0].revents && cancel_.ClaimSignal()) return kChannelFailed;
    // A whole request is still handed out after the deadline, even with a timeout of 0.
    if (polled <= 0 && !oneWaits && Clock::now() >= deadline) return kChannelFailed;

    // Entry 2 + at of ready belongs to pending_[at], so nothing may be added or removed before
    // this loop ends; dropped connections are only set to null and erased after it.
    for (size_t at = 0; at < pending_.size(); ++at) {
      Pending& pending = *pending_[at];
      if (!ready[2 + at].revents || pending.progress != Progress::kWaiting) continue;
      pending.progress = ReadMore(pending.connection, pending.bytes, capacity);
      if (pending.progress == Progress::kDropped) pending_[at].reset();
    }
    std::erase(pending_, nullptr);
    if (auto complete = TakeNextComplete()) {
      if (caller) *caller = complete->connection.Peer();
      lastServedUid_ = complete->connection.Peer().uid;
      exchange_ = std::move(complete);
      // received stays 0, but exchange_ is already set, so a Write can still tell the caller.
      if (exchange_->progress == Progress::kTooLarge) return kChannelTooLarge;
      received = MessageLength(exchange_->bytes);
      std::memcpy(buffer, exchange_->bytes.data() + 2, received);
      Wipe(exchange_->bytes);
      return kChannelDone;
    }
    // Comes last, since the new entries have no place in ready. Connections are accepted only in a
    // pass that found no whole request; until then they wait at the listener.
    if (ready[1].revents) AcceptWaiting();
  }
}

std::unique_ptr<IpcChannel::Pending> IpcChannel::TakeNextComplete() {
  // Users take turns, so one who floods the socket delays no other by more
  // than one request.
  auto chosen = pending_.end();
  // pending_ is in order of acceptance. After serving uid 1000, a queue of 1000, 1000, 1001 yields
  // the 1001; with 1000 alone, its first. Before anything was served, each uid counts as another
  // user. Requests that are too large take their turn as well.
  for (auto at = pending_.begin(); at != pending_.end(); ++at) {
    if ((*at)->progress == Progress::kWaiting) continue;
    if (chosen == pending_.end()) chosen = at;
    if ((*at)->connection.Peer().uid != lastServedUid_) {
      chosen = at;
      break;
    }
  }
  if (chosen == pending_.end()) return nullptr;
  auto complete = std::move(*chosen);
  pending_.erase(chosen);
  return complete;
}

void IpcChannel::AcceptWaiting() {
  for (;;) {
    auto pending = std::make_unique<Pending>();
    if (!listener_.Accept(pending->connection)) return;
    const uint32_t uid = pending->connection.Peer().uid;
    size_t open = exchange_ && exchange_->connection.Peer().uid == uid ? 1 : 0;
    // With four connections of this user open the count is 4, and the fifth closes as its Pending
    // goes out of scope.
    for (const auto& other : pending_) open += other->connection.Peer().uid == uid ? 1 : 0;
    // Refused at once: closing tells the client.
    if (open >= kConnectionsPerUser) continue;
    // Runs from acceptance and is not renewed by arriving bytes, so a slow sender cannot hold its
    // place by sending a little at a time.
    pending->deadline = Clock::now() + kRequestDeadline;
    pending->bytes.reserve(pageSize_);
    pending_.push_back(std::move(pending));
  }
}

IpcChannel::Progress IpcChannel::ReadMore(LocalConnection& from, std::vector<uint8_t>& bytes,
                                          size_t capacity) {
  // Asks first for the two length bytes, then for exactly the rest: a message of 300 bytes is read
  // as 2, then up to 300. Call only while the message is incomplete; once it is whole, nothing
  // would be wanted, and a receive of 0 bytes counts as dropped.
  const size_t wanted = bytes.size() < 2 ? 2 : MessageLength(bytes) + 2;
  uint8_t chunk[4096];
  // Cleared so that a negative result with errno still 0 can be told from a real error; it means
  // nothing has come yet.
  errno = 0;
  const long got = from.ReceiveSome(chunk, std::min(sizeof chunk, wanted - bytes.size()),
                                    milliseconds(0));
  if (got == 0) return Progress::kDropped;
  if (got < 0) return errno == 0 || errno == EAGAIN ? Progress::kWaiting : Progress::kDropped;
  bytes.insert(bytes.end(), chunk, chunk + got);
  std::memset(chunk, 0, static_cast<size_t>(got));
  if (bytes.size() < 2) return Progress::kWaiting;
  // Nothing past a length that does not fit is read.
  const size_t length = MessageLength(bytes);
  // Decided from the length alone, before any of the body is taken in. An empty message is
  // complete with its two length bytes.
  if (length + 2 > pageSize_ || length > capacity) return Progress::kTooLarge;
  return bytes.size() == length + 2 ? Progress::kComplete : Progress::kWaiting;
}

}  // namespace qv
