// A job of two local folders, made by a profile runner of its own and run
// the way the user runs it, so that its messages are the ones a real run
// leaves: the files it copied, a file changed on both sides and a file too
// large to be written. The page suites walk those messages.
#pragma once

#include <string>

#include "engine/job/SlnDoAssocSync.h"
#include "engine/job/SlnDoProfileSync.h"

class RanJob {
 public:
  // The folders "left" and "right" below `folder`; the run is over when this
  // returns, Ran() tells whether it ended in time.
  explicit RanJob(const std::string& folder);
  ~RanJob();
  RanJob(const RanJob&) = delete;
  RanJob& operator=(const RanJob&) = delete;

  bool Ran() const { return m_bRan; }
  CSlnDoAssocSync* Job() const { return m_spJob.Peek(); }

 private:
  // Skipping what fails and taking the later of two changes, the run asks nothing.
  void AnswerEverythingInAdvance();
  // Synchronises and serves the loop until the run has ended.
  bool Synchronise();

  CTTPtr<CSlnDoProfileSync> m_spRunner;
  CTTPtr<CSlnDoAssocSync> m_spJob;
  bool m_bRan = false;
};
