/*
 * Writes an Apache configuration into a scratch folder, starts Apache from it in the foreground
 * and waits until its port listens. The constructor makes up to three attempts, each with a port,
 * configuration and process of its own. Before the process starts, the served folder and the lock
 * folder are handed to the account Apache will run as. A failed attempt leaves its cause in
 * m_StrSkipReason instead of throwing, so a test can skip itself, and a successful one clears it.
 * The logs are files in the same scratch folder and are read back from there.
 */
#include "tests/support/ApacheDavServer.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/LocalServerTools.h"
#include "tests/support/Programs.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kApache = "/usr/sbin/apache2";
constexpr const char* kModules = "/usr/lib/apache2/modules/";
// How the scratch folders of the tests begin.
constexpr const char* kScratchPrefix = "quelvar-test-";

// As root Apache serves as www-data, which must own what it writes and reach
// it through the scratch folders above it; nothing outside them is changed.
void HandOver(const std::string& path) {
  // Start() writes no User line in this case either, so Apache then runs as the test's own user
  // and already owns the files.
  if (geteuid() != 0) return;
  const passwd* user = getpwnam("www-data");
  if (!user) return;
  std::vector<fs::path> above;
  // Collects the parents from the nearest upwards, with links resolved. The walk ends at "/",
  // which has no relative path.
  for (fs::path folder = fs::weakly_canonical(path).parent_path(); folder.has_relative_path();
       folder = folder.parent_path())
    above.push_back(folder);
  // Up to the outermost scratch folder.
  size_t reach = 0;
  // There is no break, so the last and therefore outermost match counts. For
  // /tmp/quelvar-test-a/quelvar-test-b/dav the list is b, a, /tmp and reach becomes 2, which
  // leaves /tmp untouched. Without a match it stays 0 and no parent changes.
  for (size_t i = 0; i < above.size(); ++i)
    if (above[i].filename().string().starts_with(kScratchPrefix)) reach = i + 1;
  for (size_t i = 0; i < reach; ++i) {
    struct stat status {};
    // Adds the search bit for others and keeps the rest of the mode: www-data can pass through the
    // folder but gains no right to list it.
    if (stat(above[i].c_str(), &status) == 0 && (status.st_mode & S_IXOTH) == 0)
      chmod(above[i].c_str(), status.st_mode | S_IXOTH);
  }
  std::error_code error;
  [[maybe_unused]] const int own = chown(path.c_str(), user->pw_uid, user->pw_gid);
  // lchown changes a link itself, so a link inside the tree does not give away the file it points
  // to. With the error code, a path that cannot be opened gives an empty walk instead of an
  // exception.
  for (const auto& entry : fs::recursive_directory_iterator(path, error))
    [[maybe_unused]] const int owned = lchown(entry.path().c_str(), user->pw_uid, user->pw_gid);
}

// The password file's hash of the password, made once per binary run: the
// servers of the tests ask for the same few.
bool PasswordHash(const std::string& password, std::string& hash) {
  static std::mutex mutex;
  static std::map<std::string, std::string> made;
  // Held while openssl runs too, so two threads asking for the same password do not both start it.
  const std::lock_guard lock(mutex);
  if (const auto known = made.find(password); known != made.end()) {
    hash = known->second;
    return true;
  }
  // The password goes through standard input and so stays out of the process's arguments. A failed
  // run is not remembered, and the next call tries again.
  if (RunProgramWithInput({"openssl", "passwd", "-apr1", "-stdin"}, password + "\n", hash) != 0)
    return false;
  while (!hash.empty() && hash.back() == '\n') hash.pop_back();
  made[password] = hash;
  return true;
}

std::string Module(const char* name, const char* file) {
  return std::string("LoadModule ") + name + " " + kModules + file + "\n";
}

}  // namespace

ApacheDavServer::ApacheDavServer(const std::string& folder, const Options& options) {
  if (access(kApache, X_OK) != 0) {
    m_StrSkipReason = "Apache (apache2-bin) is not installed";
    return;
  }
  // A port found free may be taken before Apache binds it: a few tries.
  for (int attempt = 0; attempt < 3 && !Start(folder, options); ++attempt) {
  }
}

ApacheDavServer::~ApacheDavServer() { Stop(); }

std::string ApacheDavServer::AccessLog() const { return ReadFile(m_Run / "access.log"); }

// Reads the log at least once, then again every 10 ms until the text appears or the time is up.
// Both endings return the log, so the caller still has to look for the text in it.
std::string ApacheDavServer::AccessLogHolding(const std::string& text) const {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string log = AccessLog();
  while (log.find(text) == std::string::npos && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    log = AccessLog();
  }
  return log;
}

bool ApacheDavServer::Start(const std::string& folder, const Options& options) {
  m_nPort = FreeLoopbackPort();
  if (m_nPort == 0) {
    m_StrSkipReason = "no loopback port is free";
    return false;
  }
  const std::string run = m_Run.Path();
  const std::string plain = m_Run / "plain";
  // An existing folder is no error here, which lets a second attempt reuse what the first one
  // made.
  fs::create_directories(plain);
  fs::create_directories(m_Run / "locks");
  // The modules come first because Apache knows a directive only once the module that brings it is
  // loaded.
  std::string conf = Module("mpm_event_module", "mod_mpm_event.so") +
                     Module("authz_core_module", "mod_authz_core.so") +
                     Module("authn_core_module", "mod_authn_core.so") +
                     Module("authn_file_module", "mod_authn_file.so") +
                     Module("authz_user_module", "mod_authz_user.so") +
                     Module("auth_basic_module", "mod_auth_basic.so") +
                     Module("alias_module", "mod_alias.so") +
                     Module("dav_module", "mod_dav.so") + Module("dav_fs_module", "mod_dav_fs.so");
  if (options.certificate)
    conf += Module("socache_shmcb_module", "mod_socache_shmcb.so") +
            Module("ssl_module", "mod_ssl.so");
  // One child process with 8 threads matches the limit of 8 workers, so up to eight requests are
  // served at once.
  conf += "ServerRoot " + run + "\nServerName 127.0.0.1\nListen 127.0.0.1:" +
          std::to_string(m_nPort) + "\nPidFile " + run + "/apache.pid\nDefaultRuntimeDir " + run +
          "\nMutex file:" + run + "\nErrorLog " + run + "/error.log\nLogLevel warn\n" +
          "LogFormat \"%r %>s %{Depth}i %{Destination}i %{Translate}i\" dav\n" +
          "CustomLog " + run + "/access.log dav\nDavLockDB " + run + "/locks/lock\n" +
          "StartServers 1\nThreadsPerChild 8\nMaxRequestWorkers 8\nServerLimit 1\n" +
          "DocumentRoot " + plain + "\nAlias /plain " + plain + "\nAlias /dav " + folder + "\n";
  if (geteuid() == 0) conf += "User www-data\nGroup www-data\n";
  if (options.certificate)
    conf += "SSLEngine on\nSSLCertificateFile " + options.certificate->certificateFile +
            "\nSSLCertificateKeyFile " + options.certificate->keyFile + "\n";
  conf += "<Directory " + plain + ">\n  Require all granted\n</Directory>\n";
  conf += "<Directory " + folder + ">\n  Dav On\n";
  if (options.user.empty()) {
    conf += "  Require all granted\n";
  } else {
    std::string hash;
    if (!PasswordHash(options.password, hash)) {
      m_StrSkipReason = "openssl cannot make the password file";
      return false;
    }
    WriteFile(m_Run / "passwords", options.user + ":" + hash + "\n");
    conf += "  AuthType Basic\n  AuthName dav\n  AuthUserFile " + run +
            "/passwords\n  Require valid-user\n";
  }
  conf += "</Directory>\n";
  WriteFile(m_Run / "apache.conf", conf);
  // Requests write to these two. The logs can stay with root, since Apache opens them before it
  // switches to www-data.
  HandOver(folder);
  HandOver(m_Run / "locks");

  const std::string output = m_Run / "output.log";
  // Without -DFOREGROUND Apache would detach, and m_nPid would name a process that has already
  // ended instead of the server Stop() has to end.
  m_nPid = SpawnServer({kApache, "-f", m_Run / "apache.conf", "-DFOREGROUND"}, output);
  if (m_nPid <= 0) {
    m_StrSkipReason = "Apache cannot be started";
    return false;
  }
  std::string why;
  if (!WaitUntilListening(m_nPid, m_nPort, output, why)) {
    m_StrSkipReason = "Apache: " + why + " " + ReadFile(m_Run / "error.log");
    return false;
  }
  // Drops the cause an earlier attempt may have left.
  m_StrSkipReason.clear();
  return true;
}

void ApacheDavServer::Stop() { StopServer(m_nPid); }

}  // namespace qv::test
