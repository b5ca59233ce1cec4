// What the protocol client suites share: the storage error a call published.
#pragma once

#include <memory>
#include <string>

#include "net/HttpEngine.h"

#include "attributes/SyncErrors.h"
#include "platform/ComErrorInfo.h"
#include "platform/ComPtr.h"

// In a client suite's fixture: starts its server with the arguments, or
// skips the test when no loopback socket could be had.
#define START_OR_SKIP(...) \
  if (!Start(__VA_ARGS__)) GTEST_SKIP() << "no loopback socket could be had"

namespace qv::test {

struct PublishedNetError {
  std::string description;
  std::string label;
};

// The error info the last call published, taken; empty texts without one.
inline PublishedNetError TakeNetError() {
  IErrorInfo* raw = nullptr;
  GetErrorInfo(&raw);
  const auto info = ComPtr<IErrorInfo>::Adopt(raw);
  PublishedNetError published;
  if (!info) return published;
  Bstr description;
  if (Succeeded(info->GetDescription(&description)) && description)
    published.description = *description;
  if (const auto sync = QueryAs<ISyncErrorInfo>(info)) {
    Bstr label;
    if (Succeeded(sync->GetLabel(&label)) && label) published.label = *label;
  }
  return published;
}

// A client of `Engine` whose storage operations all fail, for the tests of
// what lies below them.
template <class Engine>
class WithoutStorageOperations : public Engine {
 public:
  bool MoveFile(const std::string&, const std::string&) override { return false; }
  HRESULT RemoveFile(const std::string&) override { return E_FAIL; }
  bool RemoveDirectory(const std::string&) override { return false; }
  bool CreateDir(const std::string&) override { return false; }
  HRESULT FindFirst(const std::string&, FindData&, std::unique_ptr<InternetListing>&) override {
    return E_FAIL;
  }
  HRESULT FindNext(InternetListing&, FindData&) override { return E_FAIL; }
  bool GetFileCharacteristicsByPath(const std::string&, FindData&) override { return false; }
};

// The HTTP layer with nothing of a service: its own transfers and checks.
class PlainHttpClient final : public WithoutStorageOperations<CHttpEngine> {
 public:
  HttpConnection* Connection() { return m_pConnection.get(); }
};

// The request line and the body of a recorded request.
inline std::string Line(const std::string& request) {
  return request.substr(0, request.find("\r\n"));
}
inline std::string Body(const std::string& request) {
  const size_t end = request.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : request.substr(end + 4);
}

inline HttpServer LoopbackServer(int port, bool secure = false, std::string host = "127.0.0.1") {
  HttpServer server;
  server.secure = secure;
  server.host = std::move(host);
  server.port = port;
  return server;
}

}  // namespace qv::test
