/*
 * Carries out file operations on an FTP server over one connection, held in m_pFtp and opened when
 * an operation first needs it. Operations make sure of the connection, check the path, send
 * commands and turn a failure into an error text through RecordFailure. That step can drop the
 * connection, so m_pFtp has to be tested again after a failed command. Attributes of a single item
 * come from its parent's listing, and m_bNotFound tells a proven absence from a failure to find
 * out. Deleting a tree goes back and forth between RemoveFile and RemoveDirectory.
 */
#include "net/ftp/FtpEngine.h"

#include <charconv>
#include <cstdio>
#include <memory>

#include "framework/core/Globals.h"
#include "net/ListedNames.h"
#include "net/ftp/FtpListing.h"
#include "platform/FileTime.h"

namespace qv {
namespace {

constexpr const char* kNoUtf8 =
    "FTP server doesn't support UTF-8. Some characters may display incorrectly.";

// Drops of the connection after which the next operation starts afresh.
bool BreaksConnection(uint32_t code) {
  return code == 12002 || code == 12030 || code == 12031 || code == 12111 || code == 12152 ||
         code == 12163;
}

// Cuts at the last slash and keeps the root: "/a/b" gives "/a" and "b", "/b" gives "/" and "b".
// Without a slash the folder is empty; with one at the end the name is.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {std::string(), path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string Child(const std::string& folder, const std::string& name) {
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

}  // namespace

bool CFtpEngine::OpenInternetSession() {
  std::string ignored;
  return Start(ignored);
}

bool CFtpEngine::CloseInternetSession() {
  m_pFtp.reset();
  return CInternetEngine::CloseInternetSession();
}

// Only stores the values: a connection already open goes on with the old ones until Start runs
// again.
void CFtpEngine::SetServer(std::string server, int32_t port, std::string userName,
                           std::string password, bool passive, bool utf8) {
  m_strServer = std::move(server);
  m_nPort = port;
  m_strUserName = std::move(userName);
  m_strPassword = std::move(password);
  m_bPassive = passive ? 1 : 0;
  m_bUtf8Mode = utf8 ? 1 : 0;
}

bool CFtpEngine::Start(std::string& server) {
  CInternetEngine::OpenInternetSession();
  m_pFtp.reset();
  m_bServerUtf8 = 0;
  auto connection = std::make_unique<FtpConnection>();
  FtpServer where;
  where.host = m_strServer;
  where.port = m_nPort;
  where.user = m_strUserName;
  where.password = m_strPassword;
  where.passive = m_bPassive != 0;
  HttpFailure failure;
  const bool opened = connection->Open(where, failure);
  // The connection moves into the member even when it failed to open, because RecordFailure reads
  // the server's refusal from m_pFtp; only then is it thrown away.
  m_pFtp = std::move(connection);
  if (!opened) {
    RecordFailure(failure);
    m_pFtp.reset();
    return false;
  }
  // The login's reply: its first line behind the code.
  const std::string& replies = m_pFtp->Replies();
  server.clear();
  // Runs at most once. The match is five characters long, so a line "230 Welcome" leaves "
  // Welcome", its space included.
  for (size_t at = replies.rfind("\r\n230"); at != std::string::npos;) {
    const size_t begin = at + 5;
    server = replies.substr(begin, replies.find("\r\n", begin) - begin);
    break;
  }
  if (server.empty() && replies.starts_with("230"))
    server = replies.substr(3, replies.find("\r\n") - 3);
  if (!m_bUtf8Mode) return true;
  if (!m_pFtp->Command({"FEAT"}, failure)) {
    RecordFailure(failure);
  } else if (m_pFtp->Replies().find("UTF8") != std::string::npos) {
    m_bServerUtf8 = 1;
  }
  // The answer is false although m_pFtp may still be set. A later operation then finds the
  // connection open and goes on with it, without UTF-8 switched on.
  if (!m_bServerUtf8) {
    SetErrorText(kNoUtf8);
    return false;
  }
  server += " (UTF8)";
  // Servers that know neither command are still fine to use.
  if (!m_pFtp->Command({std::string("*CLNT ") + kApplicationName, "*OPTS UTF8 ON"},
                       failure))
    RecordFailure(failure);
  // The failure recorded above may have dropped the connection; a mere refusal of the commands
  // keeps it.
  return m_pFtp != nullptr;
}

bool CFtpEngine::Connected() {
  if (m_pFtp) return true;
  std::string ignored;
  if (Start(ignored)) return true;
  // The reason stays visible before the label that says what failed.
  SetErrorText(m_strError + "\r\nftp::unable_to_connect_remote_server");
  return false;
}

// A reply code of 400 or more means the server answered, so its own words become the error text
// and the connection stays. Otherwise the failure's text is used, and a code listed in
// BreaksConnection resets m_pFtp, so that the next Connected starts anew.
void CFtpEngine::RecordFailure(const HttpFailure& failure) {
  const bool refused = m_pFtp && m_pFtp->LastReplyCode() >= 400;
  SetErrorText(refused ? m_pFtp->LastReply() : failure.text);
  if (!refused && BreaksConnection(failure.code)) m_pFtp.reset();
}

// FTP commands end at a line end, so one inside a path would begin a second command. `wire` is set
// only on success.
bool CFtpEngine::ToWire(const std::string& path, std::string& wire) {
  if (!IsSendableFtpPath(path)) {
    SetErrorText("The path holds a line end or a zero character and cannot be sent");
    return false;
  }
  wire = path;
  return true;
}

bool CFtpEngine::Commands(const std::vector<std::string>& commands) {
  HttpFailure failure;
  if (m_pFtp->Command(commands, failure)) return true;
  RecordFailure(failure);
  return false;
}

// Asks by trying to change into the path, which can leave the session standing in that folder;
// moving and removing call LeaveFolder for this reason. False also covers a failed connection, not
// just an item that is no folder.
bool CFtpEngine::IsDirectory(const std::string& path) {
  std::string wire;
  if (!Connected() || !ToWire(path, wire)) return false;
  HttpFailure failure;
  if (m_pFtp->ChangeFolder(wire, failure)) return true;
  RecordFailure(failure);
  return false;
}

bool CFtpEngine::GetFileSize(const std::string& path, uint64_t& size) {
  size = 0;
  std::string wire;
  if (!Connected() || !ToWire(path, wire)) return false;
  // One reply on the control connection, not a listing of the whole folder;
  // in binary mode, as some servers give no size in ASCII mode.
  if (!Commands({"*TYPE I", "*SIZE " + wire})) return false;
  if (m_pFtp->LastReplyCode() == 213) {
    const std::string reply = m_pFtp->LastReply();
    // Skips the code and its space, so "213 1048576" is read from the 1 on. The digits must reach
    // the end of the reply: for "213 12 bytes" the parse stops early, and the 12 already stored is
    // cleared again below.
    const char* digits = reply.data() + 4;
    const char* end = reply.data() + reply.size();
    if (reply.size() > 4 && std::from_chars(digits, end, size).ptr == end) return true;
    size = 0;
  }
  // A server without SIZE still lists the file.
  return CInternetEngine::GetFileSize(path, size);
}

// `wireFolder` is what gets sent; `folder` only serves the warnings. Entries are appended as lines
// arrive, so a failed listing can leave some behind.
bool CFtpEngine::ReadFolder(const std::string& wireFolder, const std::string& folder,
                            std::vector<FindData>& entries, bool warn) {
  const uint64_t now = CurrentFileTime();
  HttpFailure failure;
  const bool listed = m_pFtp->List(wireFolder, [&](std::string_view line) {
    FindData found;
    if (!ParseFtpListLine(line, now, found)) return;
    // Names come as the bytes the server keeps; one that is no UTF-8 is
    // left out below, as every listing leaves such names out.
    std::string name = std::move(found.cFileName);
    while (name.starts_with('/')) name.erase(0, 1);
    if (name == "." || name == "..") return;
    if (const std::string why = WhyNameIsNotListed(name); !why.empty()) {
      if (warn) WarnNameNotListed(folder, name, why);
      return;
    }
    found.cFileName = std::move(name);
    entries.push_back(std::move(found));
  }, failure);
  if (!listed) RecordFailure(failure);
  return listed;
}

HRESULT CFtpEngine::FindFirst(const std::string& folder, FindData& found,
                              std::unique_ptr<InternetListing>& listing) {
  found = FindData{};
  listing.reset();
  std::string wire;
  if (!Connected() || !ToWire(folder, wire)) return E_FAIL;
  auto entries = std::make_unique<WholeListing>();
  if (!ReadFolder(wire, folder, entries->entries, true)) {
    // A folder that is not there is no empty folder (what is copied into it
    // would make a place the location does not name), and a refused listing
    // of one that is there is a failure: the two are told apart.
    const std::string refusal = m_strError;
    FindData itself;
    // The last reply is examined before the lookup, which sends commands of its own. If a folder
    // exists but the server refuses it with 550, the parent's listing still shows it, and the
    // answer is E_FAIL.
    const bool missing = m_pFtp && m_pFtp->FolderRefused() && m_pFtp->LastReplyCode() == 550 &&
                         !GetFileCharacteristicsByPath(folder, itself) && m_bNotFound;
    SetErrorText(refusal);
    return missing ? E_PATH_NOT_FOUND : E_FAIL;
  }
  // The whole listing has been read by now, so a caller can send other commands between two
  // entries, as RemoveDirectory does.
  return WholeListing::Begin(std::move(entries), found, listing);
}

HRESULT CFtpEngine::FindNext(InternetListing& listing, FindData& found) {
  return WholeListing::Next(listing, found);
}

// After a false answer, m_bNotFound is true only if the parent's listing lacked the name or the
// parent itself was refused with 550. After other failures it stays false, and the deleting
// methods then do not take the item as gone.
bool CFtpEngine::GetFileCharacteristicsByPath(const std::string& path, FindData& found) {
  m_bNotFound = false;
  std::string wire;
  if (!Connected() || !ToWire(path, wire)) return false;
  const auto [folder, name] = SplitPath(path);
  // "/" and paths with a slash at the end leave no name to look for; they are taken as folders
  // without a listing.
  if (name.empty()) {
    found = FindData{};
    found.dwFileAttributes = kFileAttributeDirectory;
    return true;
  }
  std::string wireFolder;
  if (!ToWire(folder.empty() ? "/" : folder, wireFolder)) return false;
  std::vector<FindData> entries;
  // The folder's own listing has told of the names it leaves out.
  if (!ReadFolder(wireFolder, folder, entries, false)) {
    // The server refused to go into the parent: it is not there either.
    m_bNotFound = m_pFtp && m_pFtp->FolderRefused() && m_pFtp->LastReplyCode() == 550;
    return false;
  }
  // Only the entry of that very name counts: no pattern picks another.
  for (FindData& entry : entries)
    if (entry.cFileName == name) {
      found = std::move(entry);
      return true;
    }
  m_bNotFound = true;
  SetErrorText("The item is not on the server: " + path);
  return false;
}

bool CFtpEngine::GetFile(const std::string& remote, const std::string& local,
                         InternetProgressFn progress, void* context) {
  std::string wire;
  if (!Connected() || !ToWire(remote, wire)) return false;
  uint64_t size = 0;
  const bool sized = GetFileSize(remote, size);
  // Opening with "wb" empties an existing local file at once, and a later failure leaves it with
  // whatever had been written.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(local.c_str(), "wb"), &std::fclose);
  if (!file) {
    SetErrorText("The local file cannot be written: " + local);
    return false;
  }
  uint64_t done = 0;
  bool tooLong = false, unwritten = false;
  const auto sink = [&](std::string_view piece) {
    // Stops before writing a piece that would pass the size: with 96 of 100 bytes done, a piece of
    // 8 would make 104. The assignment inside the return sets the flag and yields false.
    if (sized && done + piece.size() > size) return !(tooLong = true);
    if (std::fwrite(piece.data(), 1, piece.size(), file.get()) != piece.size())
      return !(unwritten = true);
    done += piece.size();
    if (progress && sized) progress(&size, &done, context);
    return true;
  };
  HttpFailure failure;
  const bool transferred = m_pFtp->Download(wire, sink, failure);
  // Buffered bytes may reach the disk only at the close, so its result counts like that of a
  // write. release() keeps the unique_ptr from closing the file a second time.
  const bool closed = std::fclose(file.release()) == 0;
  // Tested before the transfer's own result, so that a stop made by the sink is reported with its
  // real cause.
  if (tooLong) {
    SetErrorText("The download ran past the file's listed size");
    return false;
  }
  if (!transferred) {
    RecordFailure(failure);
    return false;
  }
  if (unwritten || !closed) {
    SetErrorText("The local file cannot be written: " + local);
    return false;
  }
  // The server's closing reply came; the bytes must still be all of them.
  if (sized && done != size) {
    SetErrorText("The download stopped at " + std::to_string(done) + " of " +
                 std::to_string(size) + " bytes");
    return false;
  }
  return true;
}

bool CFtpEngine::PutFile(const std::string& local, const std::string& remote,
                         InternetProgressFn progress, void* context) {
  std::string wire;
  if (!Connected() || !ToWire(remote, wire)) return false;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(local.c_str(), "rb"), &std::fclose);
  if (!file) {
    SetErrorText("The local file cannot be read: " + local);
    return false;
  }
  std::fseek(file.get(), 0, SEEK_END);
  const uint64_t total = static_cast<uint64_t>(std::ftell(file.get()));
  std::rewind(file.get());
  uint64_t sent = 0;
  const auto source = [&](char* into, size_t capacity) -> size_t {
    const size_t read = std::fread(into, 1, capacity, file.get());
    // SIZE_MAX marks a read error; a 0 would look like the end of the file and pass a cut upload
    // off as whole.
    if (read == 0 && std::ferror(file.get())) return SIZE_MAX;
    // Progress counts bytes handed over for sending, not bytes the server has confirmed.
    sent += read;
    if (progress) progress(&total, &sent, context);
    return read;
  };
  HttpFailure failure;
  if (m_pFtp->Upload(wire, source, failure)) return true;
  RecordFailure(failure);
  return false;
}

bool CFtpEngine::MoveFile(const std::string& from, const std::string& to) {
  std::string wireFrom, wireTo;
  if (!Connected() || !ToWire(from, wireFrom) || !ToWire(to, wireTo)) return false;
  // RNTO is valid only straight after RNFR, so the two go out in one batch, with nothing in
  // between.
  const std::vector<std::string> rename = {"RNFR " + wireFrom, "RNTO " + wireTo};
  m_pFtp->LeaveFolder(wireFrom);
  m_pFtp->LeaveFolder(wireTo);
  if (Commands(rename)) return true;
  // Servers that refuse to rename onto an existing file say so with 550.
  const std::string reply = m_strError;
  // Both words must be there, as in "550 File exists". A 550 for another reason, such as a missing
  // source, must not lead to the target being deleted.
  if (!m_pFtp || reply.find("550") == std::string::npos ||
      reply.find("exists") == std::string::npos)
    return false;
  return Commands({"DELE " + wireTo}) && Commands(rename);
}

HRESULT CFtpEngine::RemoveFile(const std::string& path) {
  std::string wire;
  if (!Connected() || !ToWire(path, wire)) return E_FAIL;
  if (IsDirectory(path)) return RemoveDirectory(path) ? S_OK : E_FAIL;
  // IsDirectory may have lost the connection, and then its false says nothing about the item.
  if (!m_pFtp) return E_FAIL;
  if (Commands({"DELE " + wire})) return S_OK;
  const std::string refusal = m_strError;
  FindData found;
  // A refused DELE still counts as success when the item proves to be gone, so removing something
  // twice does no harm. If it is there, the first refusal is reported, not the text the lookup may
  // have left.
  if (!GetFileCharacteristicsByPath(path, found)) {
    if (m_bNotFound) return S_OK;
    return E_FAIL;
  }
  SetErrorText(refusal);
  return E_FAIL;
}

// Works from the leaves up, since RMD needs an empty folder: for /a holding b/c it sends DELE
// /a/b/c, RMD /a/b and RMD /a. A folder already missing counts as removed; the first failure ends
// the work, and what was deleted before it stays deleted.
bool CFtpEngine::RemoveDirectory(const std::string& path) {
  FindData found;
  if (!GetFileCharacteristicsByPath(path, found)) return m_bNotFound;
  std::string wire;
  if (!ToWire(path, wire)) return false;
  std::unique_ptr<InternetListing> listing;
  FindData entry;
  if (Failed(FindFirst(path, entry, listing))) return false;
  // FindFirst has already filled in the first entry, so the loop handles it before asking for the
  // next.
  for (HRESULT next = S_OK; listing && next == S_OK; next = FindNext(*listing, entry)) {
    if (Failed(RemoveFile(Child(path, entry.cFileName)))) return false;
  }
  if (!m_pFtp) return false;
  // Servers refuse to remove the folder they are in.
  m_pFtp->LeaveFolder(wire);
  return m_pFtp && Commands({"RMD " + wire});
}

bool CFtpEngine::CreateDir(const std::string& path) {
  std::string wire;
  if (!Connected() || !ToWire(path, wire)) return false;
  if (IsDirectory(path)) return true;
  std::string level;
  size_t at = 0;
  while (at < path.size()) {
    // Behind the last slash find gives npos, which min turns into the path's end.
    const size_t end = std::min(path.find('/', at), path.size());
    // Empty pieces are skipped, so "/a//b" builds "/a" and then "/a/b". The test of path[0] keeps
    // a relative "a/b" from gaining a slash at the front.
    if (end > at) {
      level += (level.empty() && path[0] != '/') ? "" : "/";
      level += path.substr(at, end - at);
      std::string wireLevel;
      if (!ToWire(level, wireLevel) || !m_pFtp) return false;
      // A level that cannot be made shows in the check at the end.
      if (!IsDirectory(level) && m_pFtp) Commands({"MKD " + wireLevel});
    }
    at = end + 1;
  }
  return m_pFtp && IsDirectory(path);
}

}  // namespace qv
