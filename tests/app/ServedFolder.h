// A folder on a server of the tests, on loopback, as one side of a job run
// from the command line: served over SFTP by sshd or over WebDAV by Apache,
// each started for the folder alone. The test changes the folder on the
// disk and hands what it made to the server's user before the next run, so
// the server can change and delete it as its own.
#pragma once

#include <memory>
#include <string>

#include "tests/support/ScratchHome.h"

namespace qv::test {

class ApacheDavServer;
class SshdServer;

enum class ServedProtocol { kSftp, kWebDav };

class ServedFolder {
 public:
  // Serves the folder "sync" below `root` (both made when missing); the home
  // gets the server's host key where the SFTP client looks for it.
  ServedFolder(ServedProtocol protocol, const std::string& root, ScratchHome& home);
  ~ServedFolder();
  ServedFolder(const ServedFolder&) = delete;
  ServedFolder& operator=(const ServedFolder&) = delete;

  bool Started() const { return m_StrSkipReason.empty(); }
  const std::string& SkipReason() const { return m_StrSkipReason; }
  const std::string& Folder() const { return m_StrFolder; }

  // Makes the job between the local folder and this one in the saved
  // profile below `configFolder`, with the server's login; false when it
  // could not (the test has failed then).
  bool MakeJob(const std::string& configFolder, const std::string& job,
               const std::string& local) const;
  // What the test made in the folder becomes the server's user's.
  void HandOver() const;

 private:
  ServedProtocol m_Protocol;
  std::string m_StrFolder;
  std::unique_ptr<SshdServer> m_pSshd;
  std::unique_ptr<ApacheDavServer> m_pApache;
  std::string m_StrSkipReason;
};

}  // namespace qv::test
