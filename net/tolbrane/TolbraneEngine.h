// The client of the Tolbrane online backup service. Small XML messages to the
// service's endpoint open and close a session, create an account and act on
// items; file contents go up and down, and folders are listed, in the S3
// bucket the service assigns, each request signed with Signature Version 2 by
// the service itself (the client holds no secret key). Everything stored lies
// below the user's own folder "/" + user ID + "/" of that bucket. Its error
// texts begin with "box::". Only the worker that opened its session calls it,
// one call at a time (the object store base says so).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/s3/S3Engine.h"

namespace qv {

// Where the service and its storage are; the defaults are the service's own.
struct TolbraneSettings {
  struct Storage {
    std::string accessKeyId;
    std::string bucket;
  };
  std::string serviceHost = "online.tolbrane.net";
  // By the storage ID of the session: "0" and "1".
  std::array<Storage, 2> storages{{{"QZRW7TNB4XDPM2HVC9KL", "tolbrane-storage-0"},
                                   {"VMX3PKRT8HBWQ5ZJND6C", "tolbrane-storage-1"}}};
};

// A message: its name and its fields in order, as unescaped texts.
struct TolbraneMessage {
  std::string name;
  std::vector<std::pair<std::string, std::string>> fields;

  // `<m s="name"><d><field>text</field>…</d></m>`, every text escaped.
  std::string Document() const;
};

// The key of the user message of a service error code; none for a code the
// service does not use, the null key for one used without a message.
std::optional<CID> TolbraneErrorKey(uint32_t code);

class CTolbraneEngine : public CS3Engine {
 public:
  static constexpr std::string_view kServicePath = "/ombrixcloud/tbs.axd";
  static constexpr std::string_view kProtocolVersion = "3.0.0.0";
  static constexpr std::string_view kUnrecognizedReply =
      "Unrecognized server reply.Please make sure you are using the latest version of "
      "synchronizer.";

  CTolbraneEngine() = default;
  ~CTolbraneEngine() override;

  // Stores the login; false when either text is empty.
  bool SetParameters(const std::string& login, const std::string& password);
  // Signs the account up, logs in and sets its e-mail address.
  bool CreateAccount(const std::string& login, const std::string& password,
                     const std::string& email);
  // True when the service knows the login.
  bool IsUserExist(const std::string& login);

  bool Login();
  // The storage the session's storage ID names, connected.
  bool SelectStorage();
  // Posts the message; the reply's bytes are appended to the buffer when one
  // is given. True when the reply says "ok".
  bool SendServiceMessage(const TolbraneMessage& message, ISyncBuffer* reply);
  bool CheckServiceReply(std::string_view bytes);
  void SetServiceError(const std::string& code);
  // The path below the user's folder; false without a user ID.
  bool MapToUserPath(const std::string& path, std::string& mapped) const;

  bool OpenInternetSession() override;
  bool CloseInternetSession() override;
  bool GetFile(const std::string& remote, const std::string& local, InternetProgressFn progress,
               void* context) override;
  // One signed PUT of the whole file, then its receipt.
  bool PutFile(const std::string& local, const std::string& remote, InternetProgressFn progress,
               void* context) override;
  bool MoveFile(const std::string& from, const std::string& to) override;
  HRESULT RemoveFile(const std::string& path) override;
  bool RemoveDirectory(const std::string& path) override;
  bool CreateDir(const std::string& path) override;
  HRESULT FindFirst(const std::string& folder, FindData& found,
                    std::unique_ptr<InternetListing>& listing) override;
  bool GetFileSize(const std::string& path, uint64_t& size) override;
  bool GetFileCharacteristicsByPath(const std::string& path, FindData& found) override;
  // The service answered the last message with an error of its own (the
  // item it names is not there, as far as a caller can tell).
  bool IsNotFoundFailure() override { return m_bServiceRefused; }
  // Letters, digits and "-_.!~*'()[]" stay; every other byte is "%XX".
  std::string UrlEncode(std::string_view text, bool utf8) override;
  // Signature Version 2, the signature asked of the service. An upload's
  // own "content-length" is the size the service signs it for.
  bool SignRequest(int32_t verb, const std::string& path, const S3Headers& own,
                   HttpRequest& request) override;
  // The signature of a storage request's string to sign, from the service;
  // an upload's is for that many bytes.
  std::optional<std::string> ServiceSignature(const std::string& stringToSign,
                                              uint64_t uploadSize);

  // The clock's time as "Wed Dec  2 09:05:01 2026" (UTC).
  std::string RequestTime();

  // Another service and storage than the service's own.
  void SetServiceSettings(TolbraneSettings settings) { m_Settings = std::move(settings); }
  // The service's host of the session.
  const std::string& ServiceHost() const { return m_strServiceHost; }
  // The user and the session the service named at the login; empty before.
  const std::string& UserId() const { return m_strUserId; }
  const std::string& SessionId() const { return m_strSessionId; }

 protected:
  std::string m_strUserId;

 private:
  TolbraneSettings m_Settings;
  std::string m_strServiceHost;
  std::string m_strLogin;
  std::string m_strPassword;
  std::string m_strSessionId;
  std::string m_strStorageId;
  // The object the service named in its last signature, which an upload's
  // receipt names.
  std::string m_strObjectId;
  std::unique_ptr<HttpConnection> m_pServiceConnection;
  bool m_bServiceRefused = false;

  // The message with the user and session IDs in front of the fields.
  TolbraneMessage SessionMessage(std::string name,
                                 std::vector<std::pair<std::string, std::string>> fields) const;
  // The message's reply, read into a new buffer and loaded.
  bool Ask(const TolbraneMessage& message, const char* bufferError, CXmlReply& reader);
};

}  // namespace qv
