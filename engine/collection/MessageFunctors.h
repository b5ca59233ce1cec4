// Answering waiting messages the way a changed setting would answer them: the
// button of a command is pressed on every message whose warning (or error
// group) is the one the setting is for.
#pragma once

#include <cstdint>

#include "framework/core/CID.h"
#include "framework/core/FuncPtr.h"

class CUserMessage;

class CPressButtonForMessages_Functor {
 public:
  CPressButtonForMessages_Functor(const CID& attribute, int64_t key, const CID& command)
      : m_cidAttribute(attribute), m_nKey(key), m_cidCommand(command) {}
  void operator()(CUserMessage* message) const;
  // Over every message of the view, until an error is pending.
  void RunOver(const CSPtr& view) const;

 private:
  CID m_cidAttribute;
  int64_t m_nKey;
  CID m_cidCommand;
};

// Messages of one warning ID.
class PressButtonForWarningMessages_Functor : public CPressButtonForMessages_Functor {
 public:
  PressButtonForWarningMessages_Functor(int64_t warning, const CID& command);
};

// Messages of one error group.
class PressButtonForErrorGroupMessages_Functor : public CPressButtonForMessages_Functor {
 public:
  PressButtonForErrorGroupMessages_Functor(int64_t group, const CID& command);
};
