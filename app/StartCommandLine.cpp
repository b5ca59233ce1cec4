#include "app/StartCommandLine.h"

#include <cstring>
#include <string_view>

namespace {

constexpr char kSeparators[] = " -,\t\n";
constexpr char kQuote = '"';

// Where the scan goes on; null once a token has ended the text.
char* g_scanPosition = nullptr;

enum class Takes { Nothing, List, One };

struct Word {
  const char* text;
  Takes takes;
  void (*apply)(CStartCommandLine& line);
  // The list or text the word's arguments go to.
  std::vector<std::string> CStartCommandLine::*list = nullptr;
  std::string CStartCommandLine::*argument = nullptr;
};

template <int32_t kRequest>
void SetFolderRequest(CStartCommandLine& line) {
  line.m_nFolderRequest = kRequest;
}

void NoFlag(CStartCommandLine&) {}

using C = CStartCommandLine;
const Word kWords[] = {
    {"t", Takes::Nothing, [](C& l) { l.m_bCheckOnly = 1; }},
    {"m", Takes::Nothing, [](C& l) { l.m_bMinimized = 1; }},
    {"a", Takes::List, [](C& l) { l.m_bAnalyze = 1; }, &C::m_AnalyzeJobs},
    {"s", Takes::List, [](C& l) { l.m_bSynchronize = 1; }, &C::m_SyncJobs},
    {"sg", Takes::List, NoFlag, &C::m_SyncGroups},
    {"p", Takes::Nothing, [](C& l) { l.m_nPauseResume = 1; }},
    {"r", Takes::Nothing, [](C& l) { l.m_nPauseResume = 2; }},
    {"e", Takes::Nothing, [](C& l) { l.m_nFinishFlags |= 3; }},
    {"es", Takes::Nothing, [](C& l) { l.m_nFinishFlags |= 1; }},
    {"l", Takes::Nothing, [](C& l) { l.m_bSkipStartupJobs = 1; }},
    {"lf", Takes::One, NoFlag, nullptr, &C::m_StrLogFile},
    {"autorun", Takes::Nothing, [](C& l) { l.m_bAutorun = 1; }},
    {"_wf", Takes::One, NoFlag, nullptr, &C::m_StrWf},
    {"setcur_job", Takes::One, NoFlag, nullptr, &C::m_StrCurrentJob},
    {"add_folder", Takes::One, SetFolderRequest<C::kAddFolder>, nullptr, &C::m_StrFolder},
    {"sync_folder", Takes::One, SetFolderRequest<C::kSyncFolder>, nullptr, &C::m_StrFolder},
    {"backup_tbx", Takes::One, SetFolderRequest<C::kBackupFolder>, nullptr, &C::m_StrFolder},
    {"open_folder", Takes::One, SetFolderRequest<C::kOpenFolder>, nullptr, &C::m_StrFolder},
};
// Compared after the table; it takes no argument and ends any pending word.
constexpr char kStartupWord[] = "startup";

const Word* FindWord(const char* token) {
  for (const Word& word : kWords)
    if (std::strcmp(word.text, token) == 0) return &word;
  return nullptr;
}

}  // namespace

bool IsCommandLineSeparator(char c) { return c != '\0' && std::strchr(kSeparators, c) != nullptr; }

char* NextCommandLineToken(char* text, bool* quotedToken) {
  if (text) g_scanPosition = text;
  char* at = g_scanPosition;
  if (!at) return nullptr;
  while (IsCommandLineSeparator(*at)) ++at;
  // Everything after an opening quote is the token's own, a leading '-' or
  // space included, so that a name like "-e" comes through as it is.
  bool quoted = *at == kQuote;
  if (quoted) ++at;
  if (quotedToken) *quotedToken = quoted;
  if (*at == '\0') {
    g_scanPosition = nullptr;
    return nullptr;
  }
  // The opening quote is not part of the token; a quote in quote mode ends
  // it, so "" gives an empty token.
  char* const token = at;
  for (; *at != '\0'; ++at) {
    if (*at == kQuote) {
      if (quoted) break;
      quoted = true;
    } else if (!quoted && IsCommandLineSeparator(*at)) {
      break;
    }
  }
  if (*at == '\0') {
    g_scanPosition = nullptr;
    return quoted ? nullptr : token;
  }
  *at = '\0';
  g_scanPosition = at + 1;
  return token;
}

void CStartCommandLine::Parse(const char* line) {
  if (!line) return;
  std::string buffer(line);
  const Word* pending = nullptr;
  bool quoted = false;
  for (char* token = NextCommandLineToken(buffer.data(), &quoted); token;
       token = NextCommandLineToken(nullptr, &quoted)) {
    // A quoted token is a name or a folder, never a word.
    if (const Word* word = quoted ? nullptr : FindWord(token)) {
      word->apply(*this);
      pending = word;
    } else if (!quoted && std::strcmp(token, kStartupWord) == 0) {
      m_bMinimized = 1;
      pending = nullptr;
    } else if (pending && pending->takes == Takes::List) {
      (this->*(pending->list)).emplace_back(token);
    } else if (pending && pending->takes == Takes::One) {
      this->*(pending->argument) = token;
      pending = nullptr;
    } else {
      pending = nullptr;
    }
  }
}

void CStartCommandLine::CopyScalars(CStartCommandLine& target, const CStartCommandLine& source) {
  CStartCommandLine copy = source;
  copy.m_AnalyzeJobs.swap(target.m_AnalyzeJobs);
  copy.m_SyncJobs.swap(target.m_SyncJobs);
  copy.m_SyncGroups.swap(target.m_SyncGroups);
  target = std::move(copy);
}

bool IsSynchronizeWord(std::string_view word) {
  const size_t first = word.find_first_not_of(kSeparators);
  const size_t last = word.find_last_not_of(kSeparators);
  return first != std::string_view::npos && first == last && word[first] == 's';
}

std::string JoinCommandLineWords(const std::vector<std::string>& words) {
  std::string line;
  bool names = false;  // after the word s, every word is a job's name
  for (const std::string& word : words) {
    std::string kept;
    for (const char c : word)
      if (c != kQuote) kept += c;
    // Dashes before a word are the word's own ("-e" is e); a separator
    // further on makes the word one text, which quotes keep whole.
    const size_t text = kept.find_first_not_of(kSeparators);
    const bool needsQuotes = word.empty() || names ||
                             (text != std::string::npos &&
                              kept.find_first_of(kSeparators, text) != std::string::npos);
    names = names || IsSynchronizeWord(word);
    if (!line.empty()) line += ' ';
    line += needsQuotes ? kQuote + kept + kQuote : kept;
  }
  return line;
}
