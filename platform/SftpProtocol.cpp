/*
 * Carries out file and folder operations on an SFTP server through libssh2, over one connection
 * that is made when first needed and kept for later calls. The operations get it from
 * GetSftpSession, which checks the host key before it logs in, and run their libssh2 calls through
 * Awaited, which repeats a call that would block until it finishes, the task is cancelled or the
 * server stays silent too long. After giving up, the connection is shut rather than used again.
 * Outcomes are left in shared members: the last error's text, whether the item was missing, and
 * why a login was refused.
 */
#include "platform/SftpProtocol.h"

#include <arpa/inet.h>
#include <libssh2.h>
#include <libssh2_sftp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <type_traits>

#include "platform/AtomicFile.h"
#include "platform/FileTime.h"
#include "platform/HttpConnection.h"
#include "platform/SecureLibraries.h"
#include "platform/TransferCancel.h"
#include "platform/UserFolders.h"

namespace qv {
namespace {

// The most that PutFile reads from the local file at once; 32 of these make a window of 524288
// bytes.
constexpr size_t kPieceSize = 16384;
// Bytes handed to the library at once: it keeps writes of a window on the
// wire before the first answer and reads ahead four times what it is asked
// for, so a transfer waits for one round trip per window, not per piece.
constexpr size_t kWindowSize = 32 * kPieceSize;

// How long a step waits for its socket between looks at whether its task
// was cancelled.
constexpr int kCancelLookMs = 200;

// The class holds its libssh2 pointers as void*; these two casts give them their types back.
LIBSSH2_SESSION* Session(void* session) { return static_cast<LIBSSH2_SESSION*>(session); }
LIBSSH2_SFTP* Sftp(void* sftp) { return static_cast<LIBSSH2_SFTP*>(sftp); }

// libssh2 frees a handle, and the writes it still queues, only once the
// server answers the handle's close. A handle whose transfer or close was
// given up on therefore outlives its session: a bounded loss per step cut
// off, which the leak checker is told of rather than reports.
void DropHandle(void* handle) {
#ifdef __SANITIZE_ADDRESS__
  __lsan_ignore_object(handle);
#else
  (void)handle;
#endif
}

// The names of libssh2's error codes (keyed by their 16-bit two's
// complement) and of the SFTP statuses.
const std::map<uint16_t, const char*>& CodeNames() {
  static const std::map<uint16_t, const char*> names = [] {
    static constexpr const char* kErrors[] = {
        "LIBSSH2_ERROR_NONE", "LIBSSH2_ERROR_SOCKET_NONE", "LIBSSH2_ERROR_BANNER_RECV",
        "LIBSSH2_ERROR_BANNER_SEND", "LIBSSH2_ERROR_INVALID_MAC", "LIBSSH2_ERROR_KEX_FAILURE",
        "LIBSSH2_ERROR_ALLOC", "LIBSSH2_ERROR_SOCKET_SEND", "LIBSSH2_ERROR_KEY_EXCHANGE_FAILURE",
        "LIBSSH2_ERROR_TIMEOUT", "LIBSSH2_ERROR_HOSTKEY_INIT", "LIBSSH2_ERROR_HOSTKEY_SIGN",
        "LIBSSH2_ERROR_DECRYPT", "LIBSSH2_ERROR_SOCKET_DISCONNECT", "LIBSSH2_ERROR_PROTO",
        "LIBSSH2_ERROR_PASSWORD_EXPIRED", "LIBSSH2_ERROR_FILE", "LIBSSH2_ERROR_METHOD_NONE",
        "LIBSSH2_ERROR_AUTHENTICATION_FAILED", "LIBSSH2_ERROR_PUBLICKEY_UNVERIFIED",
        "LIBSSH2_ERROR_CHANNEL_OUTOFORDER", "LIBSSH2_ERROR_CHANNEL_FAILURE",
        "LIBSSH2_ERROR_CHANNEL_REQUEST_DENIED", "LIBSSH2_ERROR_CHANNEL_UNKNOWN",
        "LIBSSH2_ERROR_CHANNEL_WINDOW_EXCEEDED", "LIBSSH2_ERROR_CHANNEL_PACKET_EXCEEDED",
        "LIBSSH2_ERROR_CHANNEL_CLOSED", "LIBSSH2_ERROR_CHANNEL_EOF_SENT",
        "LIBSSH2_ERROR_SCP_PROTOCOL", "LIBSSH2_ERROR_ZLIB", "LIBSSH2_ERROR_SOCKET_TIMEOUT",
        "LIBSSH2_ERROR_SFTP_PROTOCOL", "LIBSSH2_ERROR_REQUEST_DENIED",
        "LIBSSH2_ERROR_METHOD_NOT_SUPPORTED", "LIBSSH2_ERROR_INVAL",
        "LIBSSH2_ERROR_INVALID_POLL_TYPE", "LIBSSH2_ERROR_PUBLICKEY_PROTOCOL",
        "LIBSSH2_ERROR_EAGAIN", "LIBSSH2_ERROR_BUFFER_TOO_SMALL", "LIBSSH2_ERROR_BAD_USE",
        "LIBSSH2_ERROR_COMPRESS", "LIBSSH2_ERROR_OUT_OF_BOUNDARY", "LIBSSH2_ERROR_AGENT_PROTOCOL"};
    static constexpr const char* kStatuses[] = {
        "LIBSSH2_FX_OK", "LIBSSH2_FX_EOF", "LIBSSH2_FX_NO_SUCH_FILE",
        "LIBSSH2_FX_PERMISSION_DENIED", "LIBSSH2_FX_FAILURE", "LIBSSH2_FX_BAD_MESSAGE",
        "LIBSSH2_FX_NO_CONNECTION", "LIBSSH2_FX_CONNECTION_LOST", "LIBSSH2_FX_OP_UNSUPPORTED",
        "LIBSSH2_FX_INVALID_HANDLE", "LIBSSH2_FX_NO_SUCH_PATH", "LIBSSH2_FX_FILE_ALREADY_EXISTS",
        "LIBSSH2_FX_WRITE_PROTECT", "LIBSSH2_FX_NO_MEDIA", "LIBSSH2_FX_NO_SPACE_ON_FILESYSTEM",
        "LIBSSH2_FX_QUOTA_EXCEEDED", "LIBSSH2_FX_UNKNOWN_PRINCIPAL", "LIBSSH2_FX_LOCK_CONFLICT",
        "LIBSSH2_FX_DIR_NOT_EMPTY", "LIBSSH2_FX_NOT_A_DIRECTORY", "LIBSSH2_FX_INVALID_FILENAME",
        "LIBSSH2_FX_LINK_LOOP"};
    // The two sets of keys cannot meet: errors 0 to -42 become 0 and 65494 to 65535, statuses stay
    // 1 to 21. So -18 is found under 65518 as LIBSSH2_ERROR_AUTHENTICATION_FAILED, and 2 as
    // LIBSSH2_FX_NO_SUCH_FILE.
    std::map<uint16_t, const char*> table;
    for (int code = 0; code <= 42; ++code) table[static_cast<uint16_t>(-code)] = kErrors[code];
    for (uint16_t status = 1; status <= 21; ++status) table[status] = kStatuses[status];
    // Both lists have an entry for 0; the status name replaces the error name.
    table[0] = kStatuses[0];
    return table;
  }();
  return names;
}

std::string Base64WithoutPadding(const unsigned char* bytes, size_t size) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  // Each round turns three bytes into four digits. A last group of one byte gives two digits and
  // one of two bytes gives three, with no "=" after them, so the 32 bytes of a SHA-256 hash come
  // out as 43 digits.
  for (size_t at = 0; at < size; at += 3) {
    const uint32_t group = (uint32_t{bytes[at]} << 16) |
                           (at + 1 < size ? uint32_t{bytes[at + 1]} << 8 : 0) |
                           (at + 2 < size ? uint32_t{bytes[at + 2]} : 0);
    text += kDigits[(group >> 18) & 63];
    text += kDigits[(group >> 12) & 63];
    if (at + 1 < size) text += kDigits[(group >> 6) & 63];
    if (at + 2 < size) text += kDigits[group & 63];
  }
  return text;
}

// libssh2 numbers key types one way for a session's host key and another way for known-hosts
// entries. A type without a counterpart becomes UNKNOWN, which TrustHostKey refuses to store.
int KnownHostKeyType(int hostKeyType) {
  switch (hostKeyType) {
    case LIBSSH2_HOSTKEY_TYPE_RSA: return LIBSSH2_KNOWNHOST_KEY_SSHRSA;
    case LIBSSH2_HOSTKEY_TYPE_DSS: return LIBSSH2_KNOWNHOST_KEY_SSHDSS;
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_256: return LIBSSH2_KNOWNHOST_KEY_ECDSA_256;
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_384: return LIBSSH2_KNOWNHOST_KEY_ECDSA_384;
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_521: return LIBSSH2_KNOWNHOST_KEY_ECDSA_521;
    case LIBSSH2_HOSTKEY_TYPE_ED25519: return LIBSSH2_KNOWNHOST_KEY_ED25519;
    default: return LIBSSH2_KNOWNHOST_KEY_UNKNOWN;
  }
}

void FillFromAttributes(const LIBSSH2_SFTP_ATTRIBUTES& attributes, FindData& found) {
  // Only what the server flagged as sent is filled in; the other fields keep the values they had.
  // A size of 5 GiB, 0x140000000, splits into a high part of 1 and a low part of 0x40000000.
  if (attributes.flags & LIBSSH2_SFTP_ATTR_SIZE) {
    found.nFileSizeHigh = static_cast<uint32_t>(attributes.filesize >> 32);
    found.nFileSizeLow = static_cast<uint32_t>(attributes.filesize);
  }
  // The top four bits of the mode hold the kind of item: a folder with mode 040755 is 0x41ED,
  // which the mask turns into 0x4000. RemovePath compares against exactly the folder value set
  // here.
  if (attributes.flags & LIBSSH2_SFTP_ATTR_PERMISSIONS)
    found.dwFileAttributes =
        (attributes.permissions & 0xF000) == 0x4000 ? kFileAttributeDirectory : 0x80;
  // Seconds become units of 100 nanoseconds counted from the FILETIME epoch. The time is widened
  // to 64 bits first, since the product would not fit in 32.
  if (attributes.flags & LIBSSH2_SFTP_ATTR_ACMODTIME)
    found.ftLastWriteTime = kUnixEpochAsFileTime + uint64_t{attributes.mtime} * 10'000'000;
}

// No known-hosts file of anyone's comes near this.
constexpr uintmax_t kKnownHostsLimit = 16u << 20;

// Quelvar's own known-hosts file, then the user's, which is only read.
std::vector<std::string> KnownHostsFiles() {
  // This first name is empty when there is no configuration folder, so users of the list must pass
  // over empty names.
  std::vector<std::string> files = {SftpProtocol::OwnKnownHostsPath()};
  const char* home = std::getenv("HOME");
  std::string homeFolder = home && *home ? home : "";
  if (homeFolder.empty()) HomeFolder(homeFolder);
  if (!homeFolder.empty()) files.push_back(homeFolder + "/.ssh/known_hosts");
  return files;
}

// The file's bytes; empty for a file not made yet. False when it cannot be
// read whole.
bool ReadKnownHosts(const std::string& file, std::string& content) {
  content.clear();
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::error_code error;
    // Only a file that is surely absent counts as empty. One that exists but cannot be opened, or
    // whose existence cannot be found out, is a failure; TrustHostKey would otherwise replace its
    // content with a single line.
    return !std::filesystem::exists(file, error) && !error;
  }
  std::vector<char> piece(65536);
  // The last read usually comes up short and sets the stream's failure state, yet its bytes are
  // valid; the check of gcount keeps them.
  while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0) {
    content.append(piece.data(), static_cast<size_t>(in.gcount()));
    if (content.size() > kKnownHostsLimit) return false;
  }
  // Reaching the end of the file is the normal way out of the loop; only a real read error sets
  // bad().
  return !in.bad();
}

// What the known-hosts files say of a key: a match in either, else another
// key for the server (in `file`, the first that holds one), else nothing.
struct KnownHostsVerdict {
  int check = LIBSSH2_KNOWNHOST_CHECK_NOTFOUND;
  std::string file;
};

// Asks each file in turn. A match ends the search at once, even if an earlier file held another
// key for the server, while a mismatch is only remembered in case no later file matches.
KnownHostsVerdict LookUpKnownHosts(LIBSSH2_SESSION* session, const SshHostKey& key) {
  KnownHostsVerdict verdict;
  for (const std::string& file : KnownHostsFiles()) {
    std::string content;
    if (file.empty() || !ReadKnownHosts(file, content) || content.empty()) continue;
    LIBSSH2_KNOWNHOSTS* known = libssh2_knownhost_init(session);
    if (!known) return {LIBSSH2_KNOWNHOST_CHECK_FAILURE, {}};
    // Line by line, each with its end as the library reads a file's lines:
    // one it cannot read (a marker, a key type it does not know) is passed
    // over, not the end of what it reads.
    if (content.back() != '\n') content += '\n';
    for (size_t at = 0; at < content.size();) {
      // The content ends with a line break by now, so find always succeeds and `at` moves forward
      // each time. The length passed on includes the break.
      const size_t next = content.find('\n', at) + 1;
      libssh2_knownhost_readline(known, content.data() + at, next - at,
                                 LIBSSH2_KNOWNHOST_FILE_OPENSSH);
      at = next;
    }
    libssh2_knownhost* entry = nullptr;
    const int check = libssh2_knownhost_checkp(
        known, key.host.c_str(), key.port, key.key.data(), key.key.size(),
        LIBSSH2_KNOWNHOST_TYPE_PLAIN | LIBSSH2_KNOWNHOST_KEYENC_RAW, &entry);
    libssh2_knownhost_free(known);
    if (check == LIBSSH2_KNOWNHOST_CHECK_MATCH) return {check, {}};
    // Only the first contradicting file is kept, as the one to name to the user.
    if (check == LIBSSH2_KNOWNHOST_CHECK_MISMATCH && verdict.file.empty()) verdict = {check, file};
  }
  return verdict;
}

// The key's line as OpenSSH writes known hosts, its end of line included;
// empty when the library cannot write it.
std::string KnownHostsLine(LIBSSH2_SESSION* session, const SshHostKey& key) {
  // The collection serves only to have the library format one entry; it is filled, written out and
  // freed here without touching a file.
  LIBSSH2_KNOWNHOSTS* known = libssh2_knownhost_init(session);
  if (!known) return {};
  std::string line;
  libssh2_knownhost* entry = nullptr;
  // The key goes in as raw bytes, with its type joined to the mask so that the written line can
  // name it. The host is written in the form KnownAs gives, port included when it is not 22.
  if (libssh2_knownhost_addc(known, key.KnownAs().c_str(), nullptr, key.key.data(), key.key.size(),
                             nullptr, 0,
                             LIBSSH2_KNOWNHOST_TYPE_PLAIN | LIBSSH2_KNOWNHOST_KEYENC_RAW | key.type,
                             &entry) == 0) {
    std::vector<char> written(16384);
    size_t length = 0;
    if (libssh2_knownhost_writeline(known, entry, written.data(), written.size(), &length,
                                    LIBSSH2_KNOWNHOST_FILE_OPENSSH) == 0)
      line.assign(written.data(), length);
  }
  libssh2_knownhost_free(known);
  if (!line.empty() && line.back() != '\n') line += '\n';
  return line;
}

}  // namespace

std::string SftpProtocol::OwnKnownHostsPath() {
  // A path in the environment variable wins over the configuration folder. Without either the
  // result is empty, and TrustHostKey then stores nothing.
  if (const char* path = std::getenv("QUELVAR_KNOWN_HOSTS"); path && *path) return path;
  std::string folder;
  if (Failed(UserConfigFolder(folder))) return {};
  return folder + "/known_hosts";
}

// Only stores the settings; the connection is made by the first operation that calls
// GetSftpSession.
SftpProtocol::SftpProtocol(std::string host, uint64_t port, std::string user,
                           std::string password, std::string privateKeyPath)
    : m_StrHost(std::move(host)),
      m_nPort(port),
      m_StrUser(std::move(user)),
      m_StrPassword(std::move(password)),
      m_StrPrivateKeyPath(std::move(privateKeyPath)),
      m_IdleLimit(HttpConnection::DefaultIdleLimit()) {}

SftpProtocol::~SftpProtocol() { Disconnect(); }

// The session never blocks: whenever a step would, the socket is waited for
// in short slices, so that a cancelled task or a server that stopped
// answering ends the step instead of holding it for good. The idle time
// counts from the last moment the socket was ready, so a long transfer that
// keeps moving is never cut off. libssh2 asks for a step that would block
// to be called again with the same arguments, as it is here.
template <typename Step>
auto SftpProtocol::Awaited(Step step) {
  LIBSSH2_SESSION* const session = Session(m_pSession);
  auto lastMoved = std::chrono::steady_clock::now();
  for (;;) {
    // The step runs before any look at cancellation, so a call that need not wait completes even
    // for a cancelled task. It may run many times, and what it captures must therefore stay
    // unchanged and alive until Awaited returns.
    auto result = step();
    bool blocked = false;
    // Calls that return a pointer cannot carry an error code, so a null result is told apart by
    // the session's last error.
    if constexpr (std::is_pointer_v<decltype(result)>)
      blocked = !result && libssh2_session_last_errno(session) == LIBSSH2_ERROR_EAGAIN;
    else
      blocked = result == LIBSSH2_ERROR_EAGAIN;
    if (!blocked) return result;
    const int directions = libssh2_session_block_directions(session);
    pollfd watched{m_Socket, 0, 0};
    if (directions & LIBSSH2_SESSION_BLOCK_INBOUND) watched.events |= POLLIN;
    if (directions & LIBSSH2_SESSION_BLOCK_OUTBOUND) watched.events |= POLLOUT;
    // A poll that times out after its 200 ms or is interrupted leaves the moment untouched, so the
    // idle time goes on adding up.
    if (poll(&watched, 1, kCancelLookMs) > 0) lastMoved = std::chrono::steady_clock::now();
    if (IsTransferCancelled()) {
      // The blocked result itself goes back to the caller, which knows by EAGAIN, or by null with
      // that last error, that the step was given up. m_GaveUp holds the reason for FormatError.
      m_GaveUp = GaveUp::Cancelled;
      return result;
    }
    if (std::chrono::steady_clock::now() - lastMoved >= m_IdleLimit) {
      m_GaveUp = GaveUp::Idle;
      return result;
    }
  }
}

void SftpProtocol::Disconnect() {
  // The polite end waits for the server's answers; a step that gives up on
  // them (the task cancelled, the server silent) runs once more with the
  // socket shut, when it fails at once and frees what it holds.
  const auto ended = [this](auto step) {
    // Any result but EAGAIN, an error included, means the step is over.
    if (Awaited(step) != LIBSSH2_ERROR_EAGAIN) return;
    shutdown(m_Socket, SHUT_RDWR);
    step();
  };
  // The order matters: the SFTP channel lives in the session and the session talks over the
  // socket, so they end in that order. Cleared members make a second call do nothing, which
  // callers rely on after RecordFailure has already disconnected.
  if (m_pSftp) ended([this] { return libssh2_sftp_shutdown(Sftp(m_pSftp)); });
  m_pSftp = nullptr;
  if (m_pSession) {
    ended([this] {
      return libssh2_session_disconnect_ex(Session(m_pSession), SSH_DISCONNECT_BY_APPLICATION, "OK",
                                           "");
    });
    ended([this] { return libssh2_session_free(Session(m_pSession)); });
  }
  m_pSession = nullptr;
  if (m_Socket != -1) close(m_Socket);
  m_Socket = -1;
}

void SftpProtocol::FormatError(int code, const char* label) {
  if (code == 0) {
    m_StrLastError.clear();
    return;
  }
  // A would-block result is a step that gave up waiting for the server.
  if (code == LIBSSH2_ERROR_EAGAIN) {
    // m_GaveUp decides between the two texts. A silent server is reported under the timeout's
    // name, not under EAGAIN, so that the reader of the message can tell it from a cancelled task.
    m_StrLastError =
        m_GaveUp == GaveUp::Cancelled
            ? std::string("The operation was cancelled (__CODE:LIBSSH2_ERROR_EAGAIN; __FUNC:") +
                  label + ")\r\n"
            : "The server did not answer for " + std::to_string(m_IdleLimit.count()) +
                  " seconds (__CODE:LIBSSH2_ERROR_TIMEOUT; __FUNC:" + label + ")\r\n";
    return;
  }
  int looked = code;
  // This error only says that the server refused a request; the reason is in the SFTP status. With
  // status 3 the message names LIBSSH2_FX_PERMISSION_DENIED instead of
  // LIBSSH2_ERROR_SFTP_PROTOCOL.
  if (code == LIBSSH2_ERROR_SFTP_PROTOCOL && m_pSftp)
    looked = static_cast<int>(libssh2_sftp_last_error(Sftp(m_pSftp)));
  char* message = nullptr;
  // The last argument 0 leaves the text in the session's ownership: it is not freed here, and it
  // must be copied before the session ends. Failures are therefore formatted before Disconnect.
  if (m_pSession) libssh2_session_last_error(Session(m_pSession), &message, nullptr, 0);
  const auto& names = CodeNames();
  // The cast gives a negative error the same 16-bit key as in the table. An unlisted code leaves
  // the name empty.
  const auto name = names.find(static_cast<uint16_t>(looked));
  m_StrLastError = std::string(message ? message : "") + " (__CODE:" +
                   (name == names.end() ? "" : name->second) + "; __FUNC:" + label + ")\r\n";
}

// Formats first, while the session still holds its message, and then drops the connection if the
// step was given up. After EAGAIN the session, the SFTP pointer and every open handle are gone, so
// callers must not use them.
void SftpProtocol::RecordFailure(int code, const char* label) {
  FormatError(code, label);
  if (code == LIBSSH2_ERROR_EAGAIN) Abandon();
}

void SftpProtocol::Abandon() {
  // The library would go on with the unanswered request at the next call;
  // the socket is shut first so that the end does not wait for the server.
  shutdown(m_Socket, SHUT_RDWR);
  Disconnect();
}

// Paths are relative to the folder the server reported at login: with "/home/u", "docs/a" becomes
// "/home/u/docs/a".
std::string SftpProtocol::BuildRemotePath(const std::string& path) const {
  return m_StrHomeDir + "/" + path;
}

// Joins the parent folder and the last part separately: for "docs/a" the home folder with "docs",
// then "/a". A name without a slash goes straight under the home folder.
std::string SftpProtocol::BuildTargetPath(const std::string& path) const {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return BuildRemotePath(path);
  return BuildRemotePath(path.substr(0, slash)) + path.substr(slash);
}

// The form OpenSSH uses in known hosts: "host" for port 22, "[host]:2222" for another port.
std::string SshHostKey::KnownAs() const {
  return port == 22 ? host : "[" + host + "]:" + std::to_string(port);
}

// Compares the key the server showed in the handshake with the known-hosts files, and only a match
// returns true. An unknown or changed key is also left in m_Refusal, with the host, port and key
// bytes that TrustHostKey needs to store it.
bool SftpProtocol::CheckHostKey() {
  size_t length = 0;
  int type = 0;
  const char* key = libssh2_session_hostkey(Session(m_pSession), &length, &type);
  if (!key) {
    m_StrLastError = "The server " + m_StrHost + " showed no host key";
    return false;
  }
  SshHostKey seen;
  seen.host = m_StrHost;
  seen.port = static_cast<int>(m_nPort);
  // The key belongs to the session, which the caller ends after a refusal, so its bytes are
  // copied.
  seen.key.assign(key, key + length);
  seen.type = KnownHostKeyType(type);
  const auto* sha256 = reinterpret_cast<const unsigned char*>(
      libssh2_hostkey_hash(Session(m_pSession), LIBSSH2_HOSTKEY_HASH_SHA256));
  seen.fingerprint = "SHA256:" + (sha256 ? Base64WithoutPadding(sha256, 32) : std::string());
  const KnownHostsVerdict verdict = LookUpKnownHosts(Session(m_pSession), seen);
  if (verdict.check == LIBSSH2_KNOWNHOST_CHECK_MATCH) return true;
  if (verdict.check == LIBSSH2_KNOWNHOST_CHECK_FAILURE) {
    m_StrLastError = "The known hosts cannot be read";
    return false;
  }
  const bool changed = verdict.check == LIBSSH2_KNOWNHOST_CHECK_MISMATCH;
  m_StrLastError = changed ? "The host key of " + seen.KnownAs() + " has changed: " +
                                 seen.fingerprint +
                                 ". Someone may be listening in; the connection is refused"
                           : "The host key of " + seen.KnownAs() + " is not known: " +
                                 seen.fingerprint;
  m_Refusal.kind = changed ? SftpRefusal::Kind::kChangedHostKey : SftpRefusal::Kind::kUnknownHostKey;
  // The message above reads `seen`, so it has to be built before the key is moved away.
  m_Refusal.key = std::move(seen);
  m_Refusal.knownHosts = verdict.file;
  return false;
}

// Adds the key to the application's own file and returns true once it is there. The files are
// looked up again instead of relying on the earlier refusal, so a key already present is not
// written twice.
bool SftpProtocol::TrustHostKey(const SshHostKey& key) {
  const std::string file = OwnKnownHostsPath();
  if (file.empty() || key.key.empty() || key.type == LIBSSH2_KNOWNHOST_KEY_UNKNOWN) return false;
  EnsureSshLibrary();
  // The library's known-hosts functions need a session; this one is never connected and is freed
  // on return.
  const std::unique_ptr<LIBSSH2_SESSION, int (*)(LIBSSH2_SESSION*)> session(libssh2_session_init(),
                                                                          &libssh2_session_free);
  if (!session) return false;
  // Only a key no file contradicts: a changed one stays refused.
  const KnownHostsVerdict verdict = LookUpKnownHosts(session.get(), key);
  if (verdict.check == LIBSSH2_KNOWNHOST_CHECK_MATCH) return true;
  if (verdict.check != LIBSSH2_KNOWNHOST_CHECK_NOTFOUND) return false;
  const std::string line = KnownHostsLine(session.get(), key);
  std::string content;
  // A file that cannot be read whole stops the change here, because the write below replaces all
  // of it with what was read.
  if (line.empty() || !ReadKnownHosts(file, content)) return false;
  if (!content.empty() && content.back() != '\n') content += '\n';
  // The file holds whom we trust: only its owner may read or change it.
  return Succeeded(WriteWholeFile(file, content + line, 0600));
}

// Returns the live SFTP session, or makes a new connection in fixed steps: socket, handshake, host
// key, login, SFTP channel, home folder. On null everything opened so far has been closed.
// m_Refusal is filled only when the host key, the login or the key file was the cause.
void* SftpProtocol::GetSftpSession() {
  m_StrLastError.clear();
  if (m_pSession && m_pSftp && m_Socket != -1) {
    // Tests the kept connection for at most 8 seconds. The peek takes no bytes away: data waiting
    // gives 1 and a quiet open connection gives -1, so both pass. A failed test falls through to a
    // new connection.
    fd_set write, except;
    FD_ZERO(&write);
    FD_ZERO(&except);
    FD_SET(m_Socket, &write);
    FD_SET(m_Socket, &except);
    timeval limit{8, 0};
    char probe = 0;
    // Writable and not closed by the peer: a closed one reads 0 bytes.
    if (select(m_Socket + 1, nullptr, &write, &except, &limit) > 0 && !FD_ISSET(m_Socket, &except) &&
        recv(m_Socket, &probe, 1, MSG_PEEK | MSG_DONTWAIT) != 0)
      return m_pSftp;
  }
  Disconnect();
  // Cleared only for a new attempt, so an old refusal is not taken for the reason of this one.
  m_Refusal = SftpRefusal{};
  EnsureSshLibrary();
  m_pSession = libssh2_session_init_ex(nullptr, nullptr, nullptr, nullptr);
  if (!m_pSession) return nullptr;
  m_Socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(m_nPort));
  bool connected = false;
  // A numeric IPv4 address is used as it is; anything else is looked up, and the first IPv4
  // address found is taken.
  if (inet_pton(AF_INET, m_StrHost.c_str(), &address.sin_addr) == 1) {
    connected = true;
  } else {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(m_StrHost.c_str(), nullptr, &hints, &found) == 0 && found) {
      address.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
      connected = true;
    }
    if (found) freeaddrinfo(found);
  }
  connected = connected && m_Socket >= 0 &&
              connect(m_Socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  // Each request goes out at once, not held back until the last is answered.
  const int noDelay = 1;
  if (connected) setsockopt(m_Socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
  LIBSSH2_SESSION* const session = Session(m_pSession);
  // Has to come before the handshake: Awaited can look at cancellation and idle time only if the
  // library returns EAGAIN instead of waiting itself.
  libssh2_session_set_blocking(session, 0);
  // A failed lookup or connect skips the handshake and takes the same error path under its own
  // code.
  const int handshake = connected
                            ? Awaited([&] { return libssh2_session_handshake(session, m_Socket); })
                            : LIBSSH2_ERROR_SOCKET_NONE;
  if (handshake != 0) {
    RecordFailure(handshake, "sftp::GetSftpSession::libssh2_session_startup");
    Disconnect();
    return nullptr;
  }
  // Nothing of the login goes out before the server proved who it is.
  if (!CheckHostKey()) {
    Disconnect();
    return nullptr;
  }
  const char* methods = Awaited([&] {
    return libssh2_userauth_list(session, m_StrUser.c_str(),
                                 static_cast<unsigned>(m_StrUser.size()));
  });
  // Null alone is not fatal, as the list only serves the server description; the login is still
  // tried. A request given up on is different, because the session still waits for its answer.
  if (!methods && libssh2_session_last_errno(session) == LIBSSH2_ERROR_EAGAIN) {
    RecordFailure(LIBSSH2_ERROR_EAGAIN, "sftp::GetSftpSession::libssh2_userauth_list");
    Disconnect();
    return nullptr;
  }
  m_StrServerInfo = "Sftp Server. Supported authentication methods: " +
                    std::string(methods ? methods : "") + ". Server fingerprint: ";
  if (const auto* sha1 = reinterpret_cast<const unsigned char*>(
          libssh2_hostkey_hash(session, LIBSSH2_HOSTKEY_HASH_SHA1)))
    for (int i = 0; i < 20; ++i) {
      // Two hex digits, a space and the closing zero fill the four characters: 10 becomes "0A ".
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02X ", sha1[i]);
      m_StrServerInfo += hex;
    }
  int login = 0;
  // A key path selects login by key, and the password then serves as the key's passphrase. There
  // is no fallback from one way to the other.
  if (!m_StrPrivateKeyPath.empty()) {
    login = Awaited([&] {
      return libssh2_userauth_publickey_fromfile_ex(
          session, m_StrUser.c_str(), static_cast<unsigned>(m_StrUser.size()), nullptr,
          m_StrPrivateKeyPath.c_str(), m_StrPassword.c_str());
    });
    if (login != 0)
      RecordFailure(login, "sftp::GetSftpSession::libssh2_userauth_publickey_fromfile");
    // Tells a key the server turned down from a key file that could not be used. Other errors,
    // such as a lost connection, leave the kind unset because they say nothing about the
    // credentials.
    if (login == LIBSSH2_ERROR_AUTHENTICATION_FAILED || login == LIBSSH2_ERROR_PUBLICKEY_UNVERIFIED)
      m_Refusal.kind = SftpRefusal::Kind::kKeyRefused;
    else if (login == LIBSSH2_ERROR_FILE)
      m_Refusal.kind = SftpRefusal::Kind::kKeyUnreadable;
  } else {
    login = Awaited([&] {
      return libssh2_userauth_password_ex(
          session, m_StrUser.c_str(), static_cast<unsigned>(m_StrUser.size()),
          m_StrPassword.c_str(), static_cast<unsigned>(m_StrPassword.size()), nullptr);
    });
    if (login != 0) RecordFailure(login, "sftp::GetSftpSession::libssh2_userauth_password");
    // Only a definite no from the server counts as a refused login.
    if (login == LIBSSH2_ERROR_AUTHENTICATION_FAILED) m_Refusal.kind = SftpRefusal::Kind::kLoginRefused;
  }
  if (login != 0) {
    Disconnect();
    return nullptr;
  }
  m_pSftp = Awaited([&] { return libssh2_sftp_init(session); });
  if (!m_pSftp) {
    // The pointer carries no code, so the error is read from the session, and it must be read
    // before Disconnect frees that session.
    RecordFailure(libssh2_session_last_errno(session), "sftp::GetSftpSession::libssh2_sftp_init");
    Disconnect();
    return nullptr;
  }
  char home[260] = {};
  const int homeLength = Awaited([&] {
    // Resolves "." to the absolute folder the login starts in. One byte of the zeroed buffer is
    // held back, so the text always ends with a zero.
    return libssh2_sftp_symlink_ex(Sftp(m_pSftp), ".", 1, home, 259, LIBSSH2_SFTP_REALPATH);
  });
  if (homeLength == LIBSSH2_ERROR_EAGAIN) {
    RecordFailure(LIBSSH2_ERROR_EAGAIN, "sftp::GetSftpSession::libssh2_sftp_realpath");
    // RecordFailure has already disconnected for EAGAIN, so nothing is left to close.
    return nullptr;
  }
  // If the server does not resolve the folder, the earlier value stays. With an empty one, paths
  // begin at the root: "docs" becomes "/docs".
  if (homeLength > 0) m_StrHomeDir = home;
  return m_pSftp;
}

// Opens a file or a folder, depending on `type`. Null means failure, and RecordOpenFailure must
// follow before other library calls replace the error it reads.
void* SftpProtocol::OpenHandle(const std::string& remote, unsigned long flags, long mode, int type) {
  return Awaited([&] {
    return libssh2_sftp_open_ex(Sftp(m_pSftp), remote.c_str(), static_cast<unsigned>(remote.size()),
                                flags, mode, type);
  });
}

// Works out why OpenHandle returned null. A step given up on drops the connection; otherwise the
// server's status decides m_bNotFound, and the connection is kept.
void SftpProtocol::RecordOpenFailure(const char* label) {
  if (libssh2_session_last_errno(Session(m_pSession)) == LIBSSH2_ERROR_EAGAIN) {
    RecordFailure(LIBSSH2_ERROR_EAGAIN, label);
    return;
  }
  const unsigned long status = libssh2_sftp_last_error(Sftp(m_pSftp));
  m_bNotFound = status == LIBSSH2_FX_NO_SUCH_FILE || status == LIBSSH2_FX_NO_SUCH_PATH;
  FormatError(LIBSSH2_ERROR_SFTP_PROTOCOL, label);
}

// Returns the library's result. On EAGAIN the handle is written off but the session stays open
// with the request unanswered, so the caller has to go on to RecordFailure or Abandon.
int SftpProtocol::CloseHandle(void* handle) {
  const int closed = Awaited(
      [handle] { return libssh2_sftp_close_handle(static_cast<LIBSSH2_SFTP_HANDLE*>(handle)); });
  if (closed == LIBSSH2_ERROR_EAGAIN) DropHandle(handle);
  return closed;
}

// For closes whose outcome does not matter: the result is dropped and the last error's text is
// left alone, but a silent server still costs the connection.
void SftpProtocol::CloseOrAbandon(void* handle) {
  if (CloseHandle(handle) == LIBSSH2_ERROR_EAGAIN) Abandon();
}

// True with a null list means that the folder does not exist; true with an empty list means that
// it has no entries. Callers have to tell the two apart. Other failures return false, end the
// connection and leave the list null.
bool SftpProtocol::GetDirectoryListing(const std::string& path,
                                       std::unique_ptr<std::vector<FindData>>& list) {
  m_bNotFound = false;
  list.reset();
  if (!GetSftpSession()) return false;
  const std::string remote = BuildRemotePath(path);
  auto* folder = static_cast<LIBSSH2_SFTP_HANDLE*>(OpenHandle(remote, 0, 0, LIBSSH2_SFTP_OPENDIR));
  if (!folder) {
    RecordOpenFailure("sftp::GetDirectoryListing::libssh2_sftp_opendir");
    if (m_bNotFound) return true;
    Disconnect();
    return false;
  }
  auto entries = std::make_unique<std::vector<FindData>>();
  for (;;) {
    char name[512] = {};
    LIBSSH2_SFTP_ATTRIBUTES attributes{};
    const int read = Awaited([&] {
      return libssh2_sftp_readdir_ex(folder, name, sizeof name, nullptr, 0, &attributes);
    });
    if (read == 0) break;
    // A listing cut short is no listing: what is missing from it would
    // read as deleted.
    if (read < 0) {
      // After a step given up on, a close would wait for the same silent server, so the handle is
      // written off instead.
      if (read == LIBSSH2_ERROR_EAGAIN)
        DropHandle(folder);
      else
        CloseHandle(folder);
      RecordFailure(read, "sftp::GetDirectoryListing::libssh2_sftp_readdir");
      Disconnect();
      return false;
    }
    const std::string entry(name, static_cast<size_t>(read));
    // The folder itself and its parent are left out; otherwise RemovePath would descend into them.
    if (entry.empty() || entry == "." || entry == "..") continue;
    FindData found;
    found.cFileName = entry;
    FillFromAttributes(attributes, found);
    entries->push_back(std::move(found));
  }
  // The list is handed over only after the close succeeded as well.
  if (const int closed = CloseHandle(folder); closed != 0) {
    RecordFailure(closed, "sftp::GetDirectoryListing::libssh2_sftp_closedir");
    Disconnect();
    return false;
  }
  list = std::move(entries);
  return true;
}

// The whole body of an operation that is a single request. It expects a parameter named `path` and
// declares `remote`, which `call` may use. The call sits in the lambda, so it is evaluated anew at
// each repetition. A missing item sets m_bNotFound besides failing, which lets callers treat it
// differently.
#define QV_SFTP_SINGLE(call, label)        \
  m_bNotFound = false;                     \
  if (!GetSftpSession()) return false;     \
  const std::string remote = BuildRemotePath(path); \
  if (const int result = Awaited([&] { return call; }); result != 0) { \
    if (result == LIBSSH2_ERROR_SFTP_PROTOCOL) { \
      const unsigned long status = libssh2_sftp_last_error(Sftp(m_pSftp)); \
      m_bNotFound = status == LIBSSH2_FX_NO_SUCH_FILE || status == LIBSSH2_FX_NO_SUCH_PATH; \
    }                                      \
    RecordFailure(result, label);          \
    return false;                          \
  }                                        \
  return true

// Makes one level only, and a folder that is already there makes the request fail. CreatePath
// therefore asks IsDirectory first and builds the parents one by one.
bool SftpProtocol::CreateDirectory(const std::string& path) {
  QV_SFTP_SINGLE(libssh2_sftp_mkdir_ex(Sftp(m_pSftp), remote.c_str(),
                                       static_cast<unsigned>(remote.size()), 0755),
                 "sftp::CreateDirectory::libssh2_sftp_mkdir_ex");
}

// The server removes only an empty folder; RemovePath empties it beforehand.
bool SftpProtocol::RemoveDirectory(const std::string& path) {
  QV_SFTP_SINGLE(libssh2_sftp_rmdir_ex(Sftp(m_pSftp), remote.c_str(),
                                       static_cast<unsigned>(remote.size())),
                 "sftp::RemoveDirectory::libssh2_sftp_rmdir_ex");
}

bool SftpProtocol::RemoveFile(const std::string& path) {
  QV_SFTP_SINGLE(libssh2_sftp_unlink_ex(Sftp(m_pSftp), remote.c_str(),
                                        static_cast<unsigned>(remote.size())),
                 "sftp::RemoveFile::libssh2_sftp_unlink_ex");
}

#undef QV_SFTP_SINGLE

// Asks for an existing target to be replaced, in one step if the server can do so. Both paths are
// relative to the home folder.
bool SftpProtocol::RenameFile(const std::string& from, const std::string& to) {
  m_bNotFound = false;
  if (!GetSftpSession()) return false;
  const std::string source = BuildRemotePath(from);
  const std::string target = BuildTargetPath(to);
  const int result = Awaited([&] {
    return libssh2_sftp_rename_ex(
        Sftp(m_pSftp), source.c_str(), static_cast<unsigned>(source.size()), target.c_str(),
        static_cast<unsigned>(target.size()),
        LIBSSH2_SFTP_RENAME_OVERWRITE | LIBSSH2_SFTP_RENAME_ATOMIC | LIBSSH2_SFTP_RENAME_NATIVE);
  });
  if (result == 0) return true;
  RecordFailure(result, "SftpProtocol::RenameFile::libssh2_sftp_rename");
  return false;
}

// False covers a missing path, a file and a failed request alike. m_bNotFound is left as it was,
// so it says nothing about this call.
bool SftpProtocol::IsDirectory(const std::string& path) {
  if (!GetSftpSession()) return false;
  const std::string remote = BuildRemotePath(path);
  // One request: the attributes of what the path leads to.
  LIBSSH2_SFTP_ATTRIBUTES attributes{};
  const int result = Awaited([&] {
    return libssh2_sftp_stat_ex(Sftp(m_pSftp), remote.c_str(), static_cast<unsigned>(remote.size()),
                                LIBSSH2_SFTP_STAT, &attributes);
  });
  // A plain refusal is an ordinary answer here and leaves no error text; only a step given up on
  // is recorded, since it also ends the connection.
  if (result == LIBSSH2_ERROR_EAGAIN)
    RecordFailure(result, "sftp::IsDirectory::libssh2_sftp_stat_ex");
  if (result != 0) return false;
  // Without the permissions flag the mode was not sent, and the path is not taken for a folder.
  return (attributes.flags & LIBSSH2_SFTP_ATTR_PERMISSIONS) &&
         LIBSSH2_SFTP_S_ISDIR(attributes.permissions);
}

// Fills `found` only on success; a failure leaves it untouched, with m_bNotFound telling a missing
// item from other errors.
bool SftpProtocol::GetFileInfo(const std::string& path, FindData& found) {
  m_bNotFound = false;
  if (!GetSftpSession()) return false;
  const std::string remote = BuildRemotePath(path);
  // The item's own attributes, a folder's too, without opening it.
  LIBSSH2_SFTP_ATTRIBUTES attributes{};
  const int result = Awaited([&] {
    return libssh2_sftp_stat_ex(Sftp(m_pSftp), remote.c_str(), static_cast<unsigned>(remote.size()),
                                LIBSSH2_SFTP_STAT, &attributes);
  });
  if (result != 0) {
    if (result == LIBSSH2_ERROR_SFTP_PROTOCOL) {
      const unsigned long status = libssh2_sftp_last_error(Sftp(m_pSftp));
      m_bNotFound = status == LIBSSH2_FX_NO_SUCH_FILE || status == LIBSSH2_FX_NO_SUCH_PATH;
    }
    RecordFailure(result, "sftp::GetFileInfo::libssh2_sftp_fstat_ex");
    return false;
  }
  found = FindData{};
  // The request returns no name, so it is taken from the path: "docs/a.txt" gives "a.txt", and a
  // path without a slash is the name itself.
  const size_t slash = path.rfind('/');
  found.cFileName = slash == std::string::npos ? path : path.substr(slash + 1);
  FillFromAttributes(attributes, found);
  return true;
}

// Makes the folder and any missing parents. The first test spares the walk when the folder is
// already there. If a level fails, those made before it stay.
bool SftpProtocol::CreatePath(const std::string& path) {
  if (IsDirectory(path)) return true;
  if (path.empty() || path.find('/') == std::string::npos) return CreateDirectory(path);
  std::string prefix;
  size_t at = 0;
  while (at < path.size()) {
    // With no further slash, find gives npos and min cuts it to the end of the path. For "a//b"
    // the parts are "a", an empty one that is skipped, and "b", so the prefixes tried are "a" and
    // "a/b". A leading slash is kept in the prefix.
    const size_t end = std::min(path.find('/', at), path.size());
    if (end > at) {
      if (!prefix.empty() || path[0] == '/') prefix += "/";
      prefix += path.substr(at, end - at);
      if (!IsDirectory(prefix) && !CreateDirectory(prefix)) return false;
    }
    at = end + 1;
  }
  return true;
}

// Removes a file, or a folder with everything in it, children first. The first failure stops it,
// and what was removed by then stays removed.
bool SftpProtocol::RemovePath(const std::string& path) {
  FindData found;
  // An item that is already missing counts as removed; any other error does not.
  if (!GetFileInfo(path, found)) return m_bNotFound;
  if (found.dwFileAttributes != kFileAttributeDirectory) return RemoveFile(path);
  std::unique_ptr<std::vector<FindData>> list;
  // A null list after success means that the folder vanished since the look above, which is
  // reported as failure.
  if (!GetDirectoryListing(path, list) || !list) return false;
  for (const FindData& entry : *list) {
    const std::string child = path + "/" + entry.cFileName;
    // A child that stays makes the folder's removal fail below.
    if (entry.dwFileAttributes == kFileAttributeDirectory ? !RemovePath(child) : !RemoveFile(child))
      return false;
  }
  return RemoveDirectory(path);
}

// Uploads a local file, replacing the remote one. A window of bytes is refilled from the file
// while the server confirms it from the front, and only a clean close of the remote handle makes
// the upload a success.
bool SftpProtocol::PutFile(const std::string& local, const std::string& remote,
                           SftpProgressFn progress, void* context) {
  m_bNotFound = false;
  if (!GetSftpSession()) return false;
  const std::string target = BuildTargetPath(remote);
  auto* file = static_cast<LIBSSH2_SFTP_HANDLE*>(OpenHandle(
      target, LIBSSH2_FXF_WRITE | LIBSSH2_FXF_CREAT | LIBSSH2_FXF_TRUNC, 0644,
      LIBSSH2_SFTP_OPENFILE));
  if (!file) {
    RecordOpenFailure("sftp::PutFile::libssh2_sftp_open");
    return false;
  }
  std::FILE* source = std::fopen(local.c_str(), "rb");
  if (!source) {
    CloseOrAbandon(file);
    m_StrLastError = "The local file cannot be read: " + local;
    return false;
  }
  std::fseek(source, 0, SEEK_END);
  // The size is only for the progress calls; the loop reads until the file ends, whatever was
  // measured here.
  const uint64_t total = static_cast<uint64_t>(std::ftell(source));
  std::rewind(source);
  uint64_t done = 0;
  bool ok = true;
  // The window holds the bytes the server has not yet confirmed, followed
  // by pieces read since; the library is handed them again on every call,
  // as it asks, and answers how many more the server confirmed.
  std::vector<char> window(kWindowSize);
  size_t confirmed = 0, filled = 0;
  bool read = false;
  while (ok) {
    // Tops the window up before each write, so that the library has as much as possible to send.
    // An fread of 0 bytes means the end or an error; ferror tells them apart after the loop.
    while (!read && filled < window.size()) {
      const size_t piece = std::fread(window.data() + filled, 1,
                                      std::min(kPieceSize, window.size() - filled), source);
      read = piece == 0;
      filled += piece;
    }
    // Reached only when the file has nothing more and the server confirmed all of it. An empty
    // file ends here in the first round.
    if (confirmed == filled) break;
    const ssize_t wrote = Awaited(
        [&] { return libssh2_sftp_write(file, window.data() + confirmed, filled - confirmed); });
    if (wrote == LIBSSH2_ERROR_EAGAIN) {
      // The handle must be written off before RecordFailure, which ends the session it belongs to.
      std::fclose(source);
      DropHandle(file);
      RecordFailure(LIBSSH2_ERROR_EAGAIN, "sftp::PutFile::write");
      return false;
    }
    // A result of 0 is treated as an error too, since the same bytes would otherwise be offered
    // forever.
    if (wrote <= 0) {
      FormatError(wrote < 0 ? static_cast<int>(wrote) : LIBSSH2_ERROR_SOCKET_SEND,
                  "sftp::PutFile::write");
      ok = false;
      break;
    }
    confirmed += static_cast<size_t>(wrote);
    done += static_cast<uint64_t>(wrote);
    // Both pointers lead to local variables and are valid only during the call.
    if (progress) progress(&total, &done, context);
    // The rest moves to the front only once more than half is confirmed, which saves copying after
    // small answers. If 300000 of 524288 bytes are confirmed, 224288 move and 300000 can be read
    // anew; after 100000 nothing moves, and the next write offers the remaining 424288.
    if (confirmed > window.size() / 2) {
      std::memmove(window.data(), window.data() + confirmed, filled - confirmed);
      filled -= confirmed;
      confirmed = 0;
    }
  }
  if (ok && std::ferror(source)) {
    m_StrLastError = "The local file cannot be read: " + local;
    ok = false;
  }
  std::fclose(source);
  // The server's answer to the close tells whether the bytes were stored.
  if (const int closed = CloseHandle(file); closed != 0 && ok) {
    // Other failed closes are recorded as an SFTP error, so that the message names the server's
    // status, for instance a full disk or an exceeded quota.
    RecordFailure(closed == LIBSSH2_ERROR_EAGAIN ? closed : LIBSSH2_ERROR_SFTP_PROTOCOL,
                  "sftp::PutFile::close");
    ok = false;
  } else if (closed == LIBSSH2_ERROR_EAGAIN) {
    // The upload had failed already; its error text is kept, and only the connection is dropped.
    Abandon();
  }
  // Holds the bytes the server confirmed in the last successful upload; a failed one leaves the
  // earlier value.
  if (ok) m_nLastPutSize = done;
  return ok;
}

// Downloads into `local`, replacing what it held. After a failure partway, the local file stays
// with the bytes written so far.
bool SftpProtocol::GetFile(const std::string& remote, const std::string& local) {
  m_bNotFound = false;
  if (!GetSftpSession()) return false;
  const std::string source = BuildRemotePath(remote);
  auto* file = static_cast<LIBSSH2_SFTP_HANDLE*>(
      OpenHandle(source, LIBSSH2_FXF_READ, 0, LIBSSH2_SFTP_OPENFILE));
  if (!file) {
    RecordOpenFailure("sftp::GetFile::libssh2_sftp_open");
    return false;
  }
  std::FILE* target = std::fopen(local.c_str(), "wb");
  if (!target) {
    CloseOrAbandon(file);
    m_StrLastError = "The local file cannot be written: " + local;
    return false;
  }
  bool ok = true;
  std::vector<char> piece(kWindowSize);
  for (;;) {
    const ssize_t read =
        Awaited([&] { return libssh2_sftp_read(file, piece.data(), piece.size()); });
    // Zero bytes mark the end of the file. A short read is normal, so only as many bytes as were
    // returned are written.
    if (read == 0) break;
    if (read == LIBSSH2_ERROR_EAGAIN) {
      std::fclose(target);
      DropHandle(file);
      RecordFailure(LIBSSH2_ERROR_EAGAIN, "sftp::GetFile::write");
      return false;
    }
    if (read < 0) {
      FormatError(static_cast<int>(read), "sftp::GetFile::write");
      ok = false;
      break;
    }
    if (std::fwrite(piece.data(), 1, static_cast<size_t>(read), target) !=
        static_cast<size_t>(read)) {
      m_StrLastError = "The local file cannot be written: " + local;
      ok = false;
      break;
    }
  }
  // Closing writes out what is still buffered, so a full disk may show up only here. The file is
  // closed even after an earlier failure, whose message is then kept.
  if (std::fclose(target) != 0 && ok) {
    m_StrLastError = "The local file cannot be written: " + local;
    ok = false;
  }
  // The bytes have all been read or the download has failed by now, so the result of this close
  // does not change the answer.
  CloseOrAbandon(file);
  return ok;
}

}  // namespace qv
