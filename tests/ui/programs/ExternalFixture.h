// The external-object windows of the page suites: each page's
// window.external stands for a fixture object with members, a child it
// can drop, an echo, and a message collection of three user messages.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "ui/external/DomExternal.h"
#include "ui/pages/PageSession.h"

class ExternalFixture {
 public:
  ExternalFixture();
  ~ExternalFixture();

  // Opens external.htm in a new window of the session.
  void Open(CPageSession& session);
  bool Owns(const std::string& window) const { return m_Windows.contains(window); }
  CPageSession::MemberOutcome Call(const CPageSession::MemberCall& call);

 private:
  CSPtr m_spObject;
  std::map<std::string, std::unique_ptr<qv::CDomExternal>> m_Windows;
};
