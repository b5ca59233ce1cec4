// A stand-in for the running service on a scratch socket, named by
// $QUELVAR_SERVICE_SOCKET while it lives: it records each request and answers
// with the replies it was given, in turn; an empty reply closes the exchange
// unanswered.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "service/RequestChannel.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"

namespace qv::test {

using Bytes = std::vector<uint8_t>;

class FakeService {
 public:
  explicit FakeService(std::vector<Bytes> replies = {});
  ~FakeService();

  bool IsRunning() const { return channel_ != nullptr; }
  const std::string& SocketPath() const { return path_; }
  // The requests so far, waiting up to ten seconds for `count` of them.
  std::vector<Bytes> Requests(size_t count = 0);
  std::vector<PeerCredentials> Callers();

 private:
  void Serve();

  ScratchFolder scratch_;
  std::string path_;
  ScopedEnvironment socket_;
  std::unique_ptr<IpcChannel> channel_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<Bytes> replies_;
  std::vector<Bytes> requests_;
  std::vector<PeerCredentials> callers_;
  std::thread server_;
};

// Record builders for the expected bytes, written out by hand.
void AppendU16(Bytes& bytes, uint16_t value);
void AppendI64(Bytes& bytes, int64_t value);
void AppendText(Bytes& bytes, std::u16string_view text);
void AppendField(Bytes& bytes, std::u16string_view name, const Bytes& value);
Bytes TextValue(std::u16string_view text);
Bytes Int64Value(int64_t value);
Bytes Record(uint16_t code);
Bytes ResultReply(uint16_t code, int64_t result);

}  // namespace qv::test
