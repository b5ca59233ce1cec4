/*
 * Turns the location texts of server storages into device legs and writes them back. A parse first
 * checks the scheme and then cuts the text into a server part and a remainder for the legs that
 * follow. For FTP, SFTP and WebDAV the server part fills the login, password and port members and
 * the host becomes the leg's own text, while the other legs take their address from a fixed
 * service host or from members. Keys of members the text supplied go into the caller's list. A
 * parse that answers false may already have changed the leg.
 */
#include "storage/locations/ServerLegs.h"

#include <string>
#include <utility>

#include "platform/Format.h"
#include "storage/locations/DevicePart.h"
#include "storage/locations/DriveLegs.h"
#include "storage/locations/LocationKeys.h"
#include "storage/locations/ServiceHosts.h"

namespace device = qv::device;
namespace hosts = qv::hosts;

namespace {

// "esl_mode", "esl_password", "esl_method", "login" and "password": how every
// server table begins.
const LegAttributeNames& ServerLoginNames() {
  // Built on the first call and shared afterwards. The server tables below pass it as their first
  // part, so a name added here appears in each of them.
  static const LegAttributeNames names(SecurityLayerAttributeNames(),
                                       {{::LoginName, "login"}, {::Password, "password"}});
  return names;
}

std::string HostOrPlaceholder(std::string_view host) {
  return host.empty() ? std::string(hosts::kPlaceholderHost) : device::HostInAddress(host);
}

// The server part read as an address: its login goes into the members (the
// password as the wizard keeps one typed there: a secret member, never part
// of the text), its port too, and its host becomes the leg's text. A server
// part that is no address refuses the text, saying which part is wrong.
template <typename Leg>
bool TakeServerAddress(Leg& leg, std::string_view server, CUnivList* ownDefined, bool recordPort) {
  device::ServerAddress address;
  // An empty answer means success. Any other is the reason, and the refusal returns before a
  // member is touched.
  if (std::string why = device::ParseServerAddress(server, address); !why.empty())
    return leg.RefuseText(std::move(why));
  if (address.user) {
    // A password counts only together with a user. "user:pw@host:2121" fills both, the port and
    // the text; "user@host" leaves the password as it was and unrecorded, so an absent password is
    // not taken for an empty one.
    if (address.password) {
      SetMemberText(leg.Password, *address.password);
      RecordDefinedMember(ownDefined, ::Password);
    }
    SetMemberText(leg.LoginName, *address.user);
    RecordDefinedMember(ownDefined, ::LoginName);
  }
  if (address.port) {
    leg.PortNumber = *address.port;
    // The WebDAV leg passes false here because it has recorded the port with its scheme already;
    // the number itself is still taken over.
    if (recordPort) RecordDefinedMember(ownDefined, ::PortNumber);
  }
  leg.SetText(address.host);
  RecordDefinedMember(ownDefined, ::m_sAsStringPtr);
  return true;
}

}  // namespace

const LegAttributeNames& CFTPLeg::GetAttributeNameTable() const {
  static const LegAttributeNames names(
      ServerLoginNames(),
      {{::PortNumber, "port"}, {::PassiveMode, "ftp_passive_mode"}, {::UTF8Mode, "ftp_utf8_mode"}});
  return names;
}

bool CFTPLeg::GetAsString(std::string& text) {
  text = "ftp://" + HostOrPlaceholder(Text());
  return true;
}

bool CFTPLeg::GetAsStringWithoutPrefix(std::string& text) {
  text = Text();
  return true;
}

// A password may hold ":"; "@" and other characters of an address are
// written percent-coded ("%40").
bool CFTPLeg::ParseFromString(std::string_view text, CUnivList*, CUnivList*, CUnivList* ownDefined,
                              std::string& remainder) {
  std::string_view server;
  // Another scheme answers false without touching the leg and without a reason, unlike a malformed
  // server part.
  if (!device::SplitWithScheme(text, "ftp", server, remainder)) return false;
  return TakeServerAddress(*this, server, ownDefined, true);
}

const LegAttributeNames& CSFTPLeg::GetAttributeNameTable() const {
  static const LegAttributeNames names(ServerLoginNames(),
                                       {{::PortNumber, "port"}, {::PrivateKeyPath, "sftp_pk"}});
  return names;
}

bool CSFTPLeg::GetAsString(std::string& text) {
  text = "sftp://" + HostOrPlaceholder(Text());
  return true;
}

bool CSFTPLeg::GetAsStringWithoutPrefix(std::string& text) {
  text = Text();
  return true;
}

// Unlike the FTP and WebDAV legs, which are complete with a host, this one needs a login too.
bool CSFTPLeg::IsAttributesDefine() { return HasText() && !MemberText(LoginName).empty(); }

bool CSFTPLeg::ParseFromString(std::string_view text, CUnivList*, CUnivList*, CUnivList* ownDefined,
                               std::string& remainder) {
  std::string_view server;
  if (!device::SplitWithScheme(text, "sftp", server, remainder)) return false;
  return TakeServerAddress(*this, server, ownDefined, true);
}

const LegAttributeNames& CWebDAVLeg::GetAttributeNameTable() const {
  static const LegAttributeNames names(ServerLoginNames(),
                                       {{::SecurityMode, "security_mode"}, {::PortNumber, "port"}});
  return names;
}

// A secure leg on port 80 shows no port: 80 is taken for "the scheme's own".
std::string CWebDAVLeg::WebAddress(std::string_view host) const {
  const char* scheme = SecurityMode != 0 ? "https" : "http";
  // The placeholder is shown without a port, whatever the member holds.
  if (host.empty()) return std::string(scheme) + "://" + std::string(hosts::kPlaceholderHost);
  const uint32_t schemePort = SecurityMode != 0 ? 443 : 80;
  const std::string shown = device::HostInAddress(host);
  if (PortNumber != schemePort && PortNumber != 80)
    return qv::Format("%s://%s:%d", scheme, shown.c_str(), static_cast<int>(PortNumber));
  return std::string(scheme) + "://" + shown;
}

bool CWebDAVLeg::GetAsString(std::string& text) {
  text = WebAddress(Text());
  return true;
}

bool CWebDAVLeg::GetAsStringWithoutPrefix(std::string& text) {
  text = Text();
  return true;
}

// The scheme's mode and port are set, and recorded, before the rest of the
// text is looked at.
bool CWebDAVLeg::ParseFromString(std::string_view text, CUnivList*, CUnivList*,
                                 CUnivList* ownDefined, std::string& remainder) {
  std::string_view scheme;
  if (!device::SchemeOf(text, scheme) || (scheme != "http" && scheme != "https")) return false;
  // Both values follow from the scheme, so they count as given even when no port is written. They
  // must be set before the server part is read: "https:\\host:8443" sets 443 first and then
  // replaces it with 8443.
  SecurityMode = scheme == "https" ? 1 : 0;
  PortNumber = scheme == "https" ? 443 : 80;
  RecordDefinedMember(ownDefined, ::SecurityMode);
  RecordDefinedMember(ownDefined, ::PortNumber);
  std::string_view server;
  if (!device::SplitServerPart(text, server, remainder)) return false;
  return TakeServerAddress(*this, server, ownDefined, false);
}

// With the login "user1" this gives "user1.ikeepincloud.com", and without a login the service's
// host alone.
std::string CIKeepInCloudLeg::AccountHost() const {
  const std::string login = MemberText(LoginName);
  const std::string_view host = hosts::HostOf(GetLegKind());
  return login.empty() ? std::string(host) : login + "." + std::string(host);
}

bool CIKeepInCloudLeg::GetAsString(std::string& text) {
  text = WebAddress(AccountHost());
  return true;
}

bool CIKeepInCloudLeg::GetAsStringWithoutPrefix(std::string& text) {
  text = AccountHost();
  return true;
}

// The account's host is the login and the service's host; the leg keeps only
// the login, so the host after the first "." is not checked.
bool CIKeepInCloudLeg::ParseFromString(std::string_view text, CUnivList* legList,
                                       CUnivList* definedLists, CUnivList* ownDefined,
                                       std::string& remainder) {
  const bool parsed =
      CWebDAVLeg::ParseFromString(text, legList, definedLists, ownDefined, remainder);
  const std::string host = Text();
  if (parsed && host.find('.') != std::string::npos) {
    SetMemberText(LoginName, host.substr(0, host.find('.')));
    RecordDefinedMember(ownDefined, ::LoginName);
  }
  // Cleared after a failed parse too, since the shown address is built from the login and never
  // from this text.
  SetText("");
  return parsed;
}

const LegAttributeNames& CTolbraneLeg::GetAttributeNameTable() const {
  static const LegAttributeNames names(ServerLoginNames(), {{::EmailAddress, "ac_email"}});
  return names;
}

bool CTolbraneLeg::GetAsString(std::string& text) {
  // The scheme is fixed, so a text read with "http" is written back with "https".
  text = "https://" + std::string(hosts::HostOf(GetLegKind()));
  return true;
}

bool CTolbraneLeg::GetAsStringWithoutPrefix(std::string& text) {
  text = hosts::HostOf(GetLegKind());
  return true;
}

bool CTolbraneLeg::IsAttributesDefine() {
  return !MemberText(LoginName).empty() && !MemberText(Password).empty();
}

bool CTolbraneLeg::ParseFromString(std::string_view text, CUnivList*, CUnivList*, CUnivList*,
                                   std::string& remainder) {
  std::string_view scheme;
  std::string_view server;
  // The order matters: each call fills the view that the next comparison reads. The server part
  // must equal the service's host exactly, so one with a login or a port does not match.
  return device::SchemeOf(text, scheme) && (scheme == "http" || scheme == "https") &&
         device::SplitServerPart(text, server, remainder) && server == hosts::HostOf(GetLegKind());
}

void CCorvanelStorageLeg::PostConstruct() {
  // The base goes first, so the method set below stands whatever the base sets up.
  RemoteDeviceLeg::PostConstruct();
  LocationMethod = 0;
}

const LegAttributeNames& CCorvanelStorageLeg::GetAttributeNameTable() const {
  static const LegAttributeNames names(ServerLoginNames(), {{::LocationMethod, "cv_dispatcher"},
                                                            {::HostName, "cv_host"},
                                                            {::PortNumber, "port"},
                                                            {::MSName, "cv_dispatcher_id"},
                                                            {::MSPassword, "cv_dispatcher_phrase"},
                                                            {::SecurityMode, "cv_ssl"}});
  return names;
}

bool CCorvanelStorageLeg::GetAsString(std::string& text) {
  text = "cv:/";
  return true;
}

bool CCorvanelStorageLeg::IsAttributesDefine() {
  // With a dispatcher its name is enough; otherwise both a host and a port other than 0 are
  // needed. Login and passwords are not asked for.
  if (LocationMethod != 0) return !MemberText(MSName).empty();
  return PortNumber != 0 && !MemberText(HostName).empty();
}

bool CCorvanelStorageLeg::ParseFromString(std::string_view text, CUnivList*, CUnivList*, CUnivList*,
                                          std::string& remainder) {
  if (!text.starts_with("cv:\\")) return false;
  std::string_view rest = text.substr(4);
  // At most one further separator is dropped: "cv:\docs" and "cv:\\docs" both leave "docs", and
  // "cv:\" leaves an empty remainder.
  if (rest.starts_with('\\')) rest.remove_prefix(1);
  remainder = rest;
  return true;
}
