// The external-object windows of the page suites, in a scratch home of
// their own. Each page's window.external stands for a fixture object with
// a member and an echo, which answers
// "M_CreateUserMessageCollection" over the messages of a job that ran (its
// member "m_wpJob"); the command interface answers over a small profile
// whose second job's name holds line breaks, tabs, quotes, slashes,
// backslashes and non-ASCII.
#pragma once

#include <set>
#include <string>

#include "tests/support/ScratchHome.h"
#include "tests/support/SmallProfile.h"
#include "tests/ui/programs/RanJob.h"
#include "ui/pages/PageSession.h"

class ExternalFixture {
 public:
  // The profile's local folder is `localFolder`.
  explicit ExternalFixture(const std::string& localFolder);
  ~ExternalFixture();

  // Opens external.htm in a new window of the session.
  void Open(CPageSession& session);
  bool Owns(const std::string& window) const { return m_Windows.contains(window); }
  CPageSession::MemberOutcome Call(const CPageSession::MemberCall& call);
  // Whether the job ran to its end.
  bool JobRan() const { return m_Job.Ran(); }

 private:
  qv::test::ScratchHome m_Home;
  qv::test::SmallProfile m_Profile;
  RanJob m_Job;
  CSPtr m_spObject;
  std::set<std::string> m_Windows;
};
