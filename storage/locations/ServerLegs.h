// The device legs of servers reached through a protocol: FTP, SFTP, WebDAV
// (and the WebDAV service that has a class of its own), the online backup
// service and the self-hosted storage server. Each carries the security layer
// and the members of its connection; their texts are the host names.
#pragma once

#include "storage/locations/ConnectionMembers.h"
#include "storage/locations/TextLegs.h"

class CFTPLeg : public WithLogin<WithSecurityLayer<CStringPathLegNoCase>> {
  QV_DECLARE_CLASS(CFTPLeg, CStringPathLegNoCase)
 public:
  int32_t GetLegKind() const override { return qv::leg::kFTP; }
  bool IsDeviceLeg() const override { return true; }

  uint32_t PortNumber = 0;
  uint32_t PassiveMode = 0;
  uint32_t UTF8Mode = 0;
};

class CSFTPLeg : public WithLogin<WithSecurityLayer<CStringPathLegNoCase>> {
  QV_DECLARE_CLASS(CSFTPLeg, CStringPathLegNoCase)
 public:
  int32_t GetLegKind() const override { return qv::leg::kSFTP; }
  bool IsDeviceLeg() const override { return true; }

  uint32_t PortNumber = 0;
  CSPtr PublicKeyPath;
  CSPtr PrivateKeyPath;
};

class CWebDAVLeg : public WithLogin<WithSecurityLayer<CStringPathLegNoCase>> {
  QV_DECLARE_CLASS(CWebDAVLeg, CStringPathLegNoCase)
 public:
  int32_t GetLegKind() const override { return qv::leg::kWebDAV; }
  bool IsDeviceLeg() const override { return true; }

  uint32_t SecurityMode = 0;
  uint32_t PortNumber = 0;
};

class CIKeepInCloudLeg : public CWebDAVLeg {
  QV_DECLARE_CLASS(CIKeepInCloudLeg, CWebDAVLeg)
 public:
  int32_t GetLegKind() const override { return qv::leg::kIKeepInCloud; }
};

class CTolbraneLeg : public WithLogin<WithSecurityLayer<CPathBase>> {
  QV_DECLARE_CLASS(CTolbraneLeg, CPathBase)
 public:
  int32_t GetLegKind() const override { return qv::leg::kTolbrane; }
  bool IsDeviceLeg() const override { return true; }

  // Passed on with the connection, never stored.
  CSPtr EmailAddress;
};

class CCorvanelStorageLeg : public WithLogin<WithSecurityLayer<CPathBase>> {
  QV_DECLARE_CLASS(CCorvanelStorageLeg, CPathBase)
 public:
  int32_t GetLegKind() const override { return qv::leg::kCorvanelStorage; }
  bool IsDeviceLeg() const override { return true; }

  uint32_t LocationMethod = 0;
  CSPtr HostName;
  uint32_t PortNumber = 0;
  CSPtr MSName;
  CSPtr MSPassword;
  uint32_t SecurityMode = 0;
};
