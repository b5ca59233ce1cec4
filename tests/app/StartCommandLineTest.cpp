/*
 * Tests how a start command line becomes the fields of a CStartCommandLine, and how a list of
 * words is joined into such a line again. The table rows pair a line with a change to a default
 * object; the parsed object and the changed default are both turned into text by Describe and
 * compared. A row therefore also fails when a described field it does not name has changed. The
 * later tests cover the token scan, the copying of the scalar fields and the round trip from words
 * to a line and back.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/StartCommandLine.h"

namespace {

using Texts = std::vector<std::string>;

CStartCommandLine Parsed(const char* line) {
  CStartCommandLine parsed;
  parsed.Parse(line);
  return parsed;
}

// Every field, so that a case shows all it changed.
std::string Describe(const CStartCommandLine& l) {
  // Brackets keep the borders between names visible: {"", "x"} becomes "[][x]" while {"x"} becomes
  // "[x]", and an empty list adds nothing.
  auto list = [](const Texts& texts) {
    std::string joined;
    for (const std::string& text : texts) joined += "[" + text + "]";
    return joined;
  };
  // A field missing from this text would escape the comparisons, so a new field of the class has
  // to be added here too.
  return "t" + std::to_string(l.m_bCheckOnly) + " m" + std::to_string(l.m_bMinimized) + " l" +
         std::to_string(l.m_bSkipStartupJobs) + " autorun" + std::to_string(l.m_bAutorun) + " s" +
         std::to_string(l.m_bSynchronize) + " a" + std::to_string(l.m_bAnalyze) + " pr" +
         std::to_string(l.m_nPauseResume) + " finish" + std::to_string(l.m_nFinishFlags) +
         " analyze" + list(l.m_AnalyzeJobs) + " sync" + list(l.m_SyncJobs) + " groups" +
         list(l.m_SyncGroups) + " lf[" + l.m_StrLogFile + "] wf[" + l.m_StrWf + "] cur[" +
         l.m_StrCurrentJob + "] folder" + std::to_string(l.m_nFolderRequest) + "[" + l.m_StrFolder +
         "]";
}

// Starts from the defaults, so a row with an empty change, such as "S M", claims that the line
// leaves the described fields as they were.
std::string Expect(const std::function<void(CStartCommandLine&)>& change) {
  CStartCommandLine expected;
  change(expected);
  return Describe(expected);
}

struct Case {
  const char* line;
  std::function<void(CStartCommandLine&)> expected;
};

// EXPECT_EQ lets the loop go on after a failure, so one run reports each failing row together with
// its line.
void ExpectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(Describe(Parsed(c.line)), Expect(c.expected)) << c.line;
}

// The words p and r share one field and the later one wins, so "p r" ends at 2. The four folder
// words likewise share one number, 1 to 4, and one path.
TEST(StartCommandLine, EveryWordOfTheTable) {
  ExpectCases({
      {"t", [](auto& l) { l.m_bCheckOnly = 1; }},
      {"m", [](auto& l) { l.m_bMinimized = 1; }},
      {"a one two",
       [](auto& l) {
         l.m_bAnalyze = 1, l.m_AnalyzeJobs = {"one", "two"};
       }},
      {"s one two",
       [](auto& l) {
         l.m_bSynchronize = 1, l.m_SyncJobs = {"one", "two"};
       }},
      {"sg one two",
       [](auto& l) {
         // Unlike s, the word sg fills its list without setting m_bSynchronize.
         l.m_SyncGroups = {"one", "two"};
       }},
      {"p", [](auto& l) { l.m_nPauseResume = 1; }},
      {"r", [](auto& l) { l.m_nPauseResume = 2; }},
      {"p r", [](auto& l) { l.m_nPauseResume = 2; }},
      {"e", [](auto& l) { l.m_nFinishFlags = 3; }},
      {"es", [](auto& l) { l.m_nFinishFlags = 1; }},
      {"l", [](auto& l) { l.m_bSkipStartupJobs = 1; }},
      {"lf /var/log/q.log", [](auto& l) { l.m_StrLogFile = "/var/log/q.log"; }},
      {"autorun", [](auto& l) { l.m_bAutorun = 1; }},
      {"_wf x", [](auto& l) { l.m_StrWf = "x"; }},
      {"setcur_job Photos", [](auto& l) { l.m_StrCurrentJob = "Photos"; }},
      {"add_folder /a", [](auto& l) { l.m_nFolderRequest = 1, l.m_StrFolder = "/a"; }},
      {"backup_tbx /a", [](auto& l) { l.m_nFolderRequest = 2, l.m_StrFolder = "/a"; }},
      {"sync_folder /a", [](auto& l) { l.m_nFolderRequest = 3, l.m_StrFolder = "/a"; }},
      {"open_folder /a", [](auto& l) { l.m_nFolderRequest = 4, l.m_StrFolder = "/a"; }},
      {"startup", [](auto& l) { l.m_bMinimized = 1; }},
  });
}

// An unquoted word ends the list before it, so "s one m two" drops "two"; a folder word takes a
// single name, so "extra" is dropped as well. An unclosed quote loses its option and what follows,
// which leaves only m of the row that starts with m.
TEST(StartCommandLine, QuotesSeparatorsAndPendingWords) {
  ExpectCases({
      {R"(-e -m -l -s "Job A" "Job B")",
       [](auto& l) {
         l.m_nFinishFlags = 3, l.m_bMinimized = 1, l.m_bSkipStartupJobs = 1;
         l.m_bSynchronize = 1, l.m_SyncJobs = {"Job A", "Job B"};
       }},
      {"s my-job",
       [](auto& l) {
         // An unquoted dash separates like a space, which makes two names here and lets "-e" mean
         // the same as "e". The quotes in the next row keep the name whole.
         l.m_bSynchronize = 1, l.m_SyncJobs = {"my", "job"};
       }},
      {R"(s "my-job")", [](auto& l) { l.m_bSynchronize = 1, l.m_SyncJobs = {"my-job"}; }},
      {"s,x\ty\nz",
       [](auto& l) {
         l.m_bSynchronize = 1, l.m_SyncJobs = {"x", "y", "z"};
       }},
      {R"(add_folder "/home/me/My Photos" extra)",
       [](auto& l) { l.m_nFolderRequest = 1, l.m_StrFolder = "/home/me/My Photos"; }},
      {"add_folder /a open_folder /b",
       [](auto& l) { l.m_nFolderRequest = 4, l.m_StrFolder = "/b"; }},
      {"lf one lf two", [](auto& l) { l.m_StrLogFile = "two"; }},
      {"a", [](auto& l) { l.m_bAnalyze = 1; }},
      {"s one m two",
       [](auto& l) { l.m_bSynchronize = 1, l.m_SyncJobs = {"one"}, l.m_bMinimized = 1; }},
      {"s one s two",
       [](auto& l) {
         // A repeated s adds to the list, whereas a repeated lf replaces the file.
         l.m_bSynchronize = 1, l.m_SyncJobs = {"one", "two"};
       }},
      {R"(lf "C:/unclosed m)", [](auto&) {}},
      {R"(m lf "unclosed s x)", [](auto& l) { l.m_bMinimized = 1; }},
      {"S M", [](auto&) {}},
      {R"("/opt/Quelvar Suite/bin/quelvar" m)", [](auto& l) { l.m_bMinimized = 1; }},
      {"sg group startup job", [](auto& l) { l.m_SyncGroups = {"group"}, l.m_bMinimized = 1; }},
      {R"(s "" x)",
       [](auto& l) {
         l.m_bSynchronize = 1, l.m_SyncJobs = {"", "x"};
       }},
      // A quoted token is a name as it stands, never a word.
      {R"(s " - Job" "-e" "m" "startup")",
       [](auto& l) { l.m_bSynchronize = 1, l.m_SyncJobs = {" - Job", "-e", "m", "startup"}; }},
      {R"("m" lf "-x")", [](auto& l) { l.m_StrLogFile = "-x"; }},
      {R"(s ab"c d")", [](auto& l) { l.m_bSynchronize = 1, l.m_SyncJobs = {"ab\"c d"}; }},
      {"x m", [](auto& l) { l.m_bMinimized = 1; }},
      {"", [](auto&) {}},
      {nullptr, [](auto&) {}},
  });
}

TEST(StartCommandLine, TheScanKeepsItsPositionAcrossCalls) {
  char first[] = "one two";
  // Leaves "two" unread, which the call with the second text has to drop.
  EXPECT_STREQ(NextCommandLineToken(first), "one");
  char second[] = "three";
  EXPECT_STREQ(NextCommandLineToken(second), "three");  // a new text starts a new scan
  EXPECT_EQ(NextCommandLineToken(nullptr), nullptr);
  // Asked again after its end, the scan still answers null instead of starting over.
  EXPECT_EQ(NextCommandLineToken(nullptr), nullptr);
}

TEST(StartCommandLine, CopyScalarsLeavesTheListsAlone) {
  // The line gives a value to each field that Describe prints, so a scalar that is not copied
  // shows up in the comparison.
  const CStartCommandLine source =
      Parsed("t m l autorun s x a y sg z p es lf log _wf w setcur_job j sync_folder /f");
  CStartCommandLine target;
  // A name already in the target reveals a list that is overwritten as well as one that is
  // cleared.
  target.m_SyncJobs = {"kept"};
  CStartCommandLine::CopyScalars(target, source);
  CStartCommandLine expected = source;
  expected.m_AnalyzeJobs.clear();
  expected.m_SyncJobs = {"kept"};
  expected.m_SyncGroups.clear();
  EXPECT_EQ(Describe(target), Describe(expected));
}

TEST(StartCommandLine, JoinedWordsParseBackToTheSameWords) {
  // The dash, the comma and the empty word survive only if the joining quotes them, while "-e" and
  // "s" must stay unquoted to count as words.
  const std::vector<std::string> words = {"-e", "s", "Job A", "my-job", "", "a,b", "plain"};
  const CStartCommandLine parsed = Parsed(JoinCommandLineWords(words).c_str());
  EXPECT_EQ(parsed.m_SyncJobs, (Texts{"Job A", "my-job", "", "a,b", "plain"}));
  EXPECT_EQ(parsed.m_nFinishFlags, 3);
  // Every word after the word s is a name, however it begins.
  const Texts names = {"--help", "-e", "m", "startup", "-dash job", " - x", "e,s"};
  for (const char* s : {"-s", "s", "--s"}) {
    Texts asked = {"-m", s};
    asked.insert(asked.end(), names.begin(), names.end());
    const CStartCommandLine named = Parsed(JoinCommandLineWords(asked).c_str());
    EXPECT_EQ(Describe(named), Expect([&](auto& l) {
                l.m_bMinimized = 1, l.m_bSynchronize = 1, l.m_SyncJobs = names;
              }))
        << s;
  }
  // Quotes inside a word are lost in the joining, so this word does not come back as it was; the
  // blank in it still brings quotes around the whole.
  EXPECT_EQ(JoinCommandLineWords({"say \"hi\"", "x"}), R"("say hi" x)");
}

}  // namespace
