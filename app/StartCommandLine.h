// CStartCommandLine: one command line of the application, parsed. The lines
// come from the launcher and from later instances that forward theirs; the
// start-up reads the flags, the main window carries the requests out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct CStartCommandLine {
  int32_t m_bCheckOnly = 0;        // t
  int32_t m_bMinimized = 0;        // m, startup
  int32_t m_bSkipStartupJobs = 0;  // l
  int32_t m_bAutorun = 0;          // autorun: kept, nothing acts on it
  int32_t m_bSynchronize = 0;      // s: the jobs of m_SyncJobs, all when it is empty
  int32_t m_bAnalyze = 0;          // a: the jobs of m_AnalyzeJobs, all when it is empty
  uint8_t m_nPauseResume = 0;      // p 1, r 2
  uint8_t m_nFinishFlags = 0;      // e bits 0 and 1, es bit 0
  std::vector<std::string> m_AnalyzeJobs;
  std::vector<std::string> m_SyncJobs;
  std::vector<std::string> m_SyncGroups;
  std::string m_StrLogFile;      // lf
  std::string m_StrWf;           // _wf: kept, nothing acts on it
  std::string m_StrCurrentJob;   // setcur_job
  int32_t m_nFolderRequest = 0;  // add_folder 1, backup_tbx 2, sync_folder 3, open_folder 4
  std::string m_StrFolder;

  static constexpr int32_t kAddFolder = 1;
  static constexpr int32_t kBackupFolder = 2;
  static constexpr int32_t kSyncFolder = 3;
  static constexpr int32_t kOpenFolder = 4;

  void Init() { *this = CStartCommandLine(); }
  // Parses one line into the record; words are matched exactly, in their case.
  void Parse(const char* line);
  // The flags, numbers and texts, not the three lists.
  static void CopyScalars(CStartCommandLine& target, const CStartCommandLine& source);
};

// The scan of a command line, kept across calls: a text starts a new scan of
// it (the text is changed: token ends become NULs), null goes on with the
// current one. The next token, or null at the end of the text and when a
// quote is left open; `quoted` tells whether the token began with a quote.
char* NextCommandLineToken(char* text, bool* quoted = nullptr);
// Space, '-', ',', TAB and LF.
bool IsCommandLineSeparator(char c);

// Whether an argument is the word s ("s", "-s", "--s"): the arguments after
// it are the names of jobs, whatever they begin with.
bool IsSynchronizeWord(std::string_view word);

// The words of an argument vector as one line: a word that is empty or holds a
// separator, and every word after the word s, is put in quotes (a quote
// cannot be part of a word), so that a job named "-e" or "m" is a name.
std::string JoinCommandLineWords(const std::vector<std::string>& words);
