// The device legs of servers reached through a protocol: FTP, SFTP, WebDAV
// (and the WebDAV service that has a class of its own), the online backup
// service and the self-hosted storage server. Each carries the security layer
// and the members of its connection; the FTP, SFTP and WebDAV texts are the
// host names, an IPv6 address shown in brackets. Their parses read normalised texts ("\" separates); schemes are
// compared letter case counting.
#pragma once

#include "storage/locations/ConnectionMembers.h"
#include "storage/locations/TextLegs.h"

class CFTPLeg : public WithLogin<RemoteDeviceLeg<CStringPathLegNoCase>> {
  QV_DECLARE_CLASS(CFTPLeg, CStringPathLegNoCase)
 public:
  int32_t GetLegKind() const override { return qv::leg::kFTP; }
  const LegAttributeNames& GetAttributeNameTable() const override;
  CID GetLegID() override { return CStringPathLegNoCase::GetLegID(); }
  // "ftp://" and the host; login, password and port live in the members.
  bool GetAsString(std::string& text) override;
  bool GetAsStringWithoutPrefix(std::string& text) override;
  bool IsAttributesDefine() override { return HasText(); }
  // "ftp:\\user:password@host:port\rest", the server part an address whose
  // login and port go into the members; the user and port parts are optional.
  bool ParseFromString(std::string_view text, CUnivList* legList, CUnivList* definedLists,
                       CUnivList* ownDefined, std::string& remainder) override;

  uint32_t PortNumber = 0;
  uint32_t PassiveMode = 0;
  uint32_t UTF8Mode = 0;
};

class CSFTPLeg : public WithLogin<RemoteDeviceLeg<CStringPathLegNoCase>> {
  QV_DECLARE_CLASS(CSFTPLeg, CStringPathLegNoCase)
 public:
  int32_t GetLegKind() const override { return qv::leg::kSFTP; }
  const LegAttributeNames& GetAttributeNameTable() const override;
  CID GetLegID() override { return CStringPathLegNoCase::GetLegID(); }
  bool GetAsString(std::string& text) override;
  bool GetAsStringWithoutPrefix(std::string& text) override;
  bool IsAttributesDefine() override;
  // "sftp:\\user:password@host:port\rest", read as the FTP leg reads its text.
  bool ParseFromString(std::string_view text, CUnivList* legList, CUnivList* definedLists,
                       CUnivList* ownDefined, std::string& remainder) override;

  uint32_t PortNumber = 0;
  CSPtr PublicKeyPath;
  CSPtr PrivateKeyPath;
};

class CWebDAVLeg : public WithLogin<RemoteDeviceLeg<CStringPathLegNoCase>> {
  QV_DECLARE_CLASS(CWebDAVLeg, CStringPathLegNoCase)
 public:
  int32_t GetLegKind() const override { return qv::leg::kWebDAV; }
  const LegAttributeNames& GetAttributeNameTable() const override;
  // The scheme by the security mode, the host, and the port unless it is the
  // scheme's own or 80.
  bool GetAsString(std::string& text) override;
  bool GetAsStringWithoutPrefix(std::string& text) override;
  bool IsAttributesDefine() override { return HasText(); }
  // "http:\\user:password@host:port\rest" or "https:..."; the scheme sets the
  // security mode and the port it implies, the server part is read as the FTP
  // leg reads its own.
  bool ParseFromString(std::string_view text, CUnivList* legList, CUnivList* definedLists,
                       CUnivList* ownDefined, std::string& remainder) override;

  uint32_t SecurityMode = 0;
  uint32_t PortNumber = 0;

 protected:
  std::string WebAddress(std::string_view host) const;
};

// A WebDAV service whose accounts are hosts of their own under the service's
// host: the login is the first label of the host.
class CIKeepInCloudLeg : public CWebDAVLeg {
  QV_DECLARE_CLASS(CIKeepInCloudLeg, CWebDAVLeg)
 public:
  int32_t GetLegKind() const override { return qv::leg::kIKeepInCloud; }
  bool GetAsString(std::string& text) override;
  bool GetAsStringWithoutPrefix(std::string& text) override;
  bool IsAttributesDefine() override { return false; }
  bool ParseFromString(std::string_view text, CUnivList* legList, CUnivList* definedLists,
                       CUnivList* ownDefined, std::string& remainder) override;

 private:
  std::string AccountHost() const;
};

class CTolbraneLeg : public WithLogin<RemoteDeviceLeg<CPathBase>> {
  QV_DECLARE_CLASS(CTolbraneLeg, CPathBase)
 public:
  int32_t GetLegKind() const override { return qv::leg::kTolbrane; }
  const LegAttributeNames& GetAttributeNameTable() const override;
  bool GetAsString(std::string& text) override;
  bool GetAsStringWithoutPrefix(std::string& text) override;
  bool IsAttributesDefine() override;
  // The service's host after "http:\\" or "https:\\"; the account comes from
  // the members alone.
  bool ParseFromString(std::string_view text, CUnivList* legList, CUnivList* definedLists,
                       CUnivList* ownDefined, std::string& remainder) override;

  // Passed on with the connection, never stored.
  CSPtr EmailAddress;
};

class CCorvanelStorageLeg : public WithLogin<RemoteDeviceLeg<CPathBase>> {
  QV_DECLARE_CLASS(CCorvanelStorageLeg, CPathBase)
 public:
  // The server is found by host and port until the user chooses the dispatcher.
  void PostConstruct() override;
  int32_t GetLegKind() const override { return qv::leg::kCorvanelStorage; }
  const LegAttributeNames& GetAttributeNameTable() const override;
  // "cv:/": the connection is in the members.
  bool GetAsString(std::string& text) override;
  bool GetAsStringWithoutPrefix(std::string& text) override { return GetAsString(text); }
  bool IsAttributesDefine() override;
  // "cv:\" or "cv:\\" and the rest.
  bool ParseFromString(std::string_view text, CUnivList* legList, CUnivList* definedLists,
                       CUnivList* ownDefined, std::string& remainder) override;

  uint32_t LocationMethod = 0;
  CSPtr HostName;
  uint32_t PortNumber = 0;
  CSPtr MSName;
  CSPtr MSPassword;
  uint32_t SecurityMode = 0;
};
