// The external-object windows of the page suites: each page's
// window.external stands for a fixture object with members, a child it
// can drop, an echo, and a message collection of three user messages; the
// command interface answers over a small profile whose second job's name
// holds line breaks, tabs, quotes, slashes, backslashes and non-ASCII.
#pragma once

#include <set>
#include <string>

#include "tests/support/SmallProfile.h"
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

 private:
  qv::test::SmallProfile m_Profile;
  CSPtr m_spObject;
  std::set<std::string> m_Windows;
};
