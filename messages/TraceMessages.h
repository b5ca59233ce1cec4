// The trace log: the application's running list of events as the profile
// window shows it, kept to a visible limit and mirrored line by line into a
// text file ("default.log" in the data folder) kept to a size limit. One list
// serves the application, as the global object "C_CTraceMessages".
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/containers/UnivList.h"
#include "framework/core/FuncPtr.h"
#include "messages/UserMessage.h"

class CAppSettings;

inline constexpr CID M_OnNewTraceItem("M_OnNewTraceItem");
inline constexpr CID M_OnRemoveTraceItem("M_OnRemoveTraceItem");

// One entry: its severity, its time and its text as the page shows them.
class CTraceMessage : public CStdFunc {
  QV_DECLARE_CLASS(CTraceMessage, CStdFunc)
 public:
  void MGetSeverity(DaValueList& in, DaValueList& out);
  void MGetTimeStamp(DaValueList& in, DaValueList& out);
  void MGetMessageText(DaValueList& in, DaValueList& out);

  int64_t m_nSeverity = 0;
  CSPtr m_TimeStampPtr;  // string object: the user's short date and time
  CSPtr m_TextPtr;       // string object; none when the source had no text
};

// The entries, oldest first. Fires "M_OnNewTraceItem" ("PR_Def": the entry)
// after an entry came and "M_OnRemoveTraceItem" ("PR_Def": entries left)
// after a trim or a clear.
class CTraceMessages : public CUnivList {
  QV_DECLARE_CLASS(CTraceMessages, CUnivList)
 public:
  static constexpr const char* kLogFileName = "default.log";

  // The log file is the default one.
  void PostConstruct() override;

  // Logs a user message that has an error object and reaches the minimum
  // severity; anything else is passed over.
  void AddMessage(const DaValue& message);
  // Logs the text stamped with the current time; false below the minimum.
  bool AddMessage(int64_t severity, std::string_view text);
  // Null or an existing folder: "default.log" in the data folder, or in that
  // folder. Any other name keeps the path set before.
  void SetLogFilePath(const std::string* name);
  const std::string& LogFilePath() const { return m_StrLogFilePath; }
  // At the visible limit the oldest entries go, down to the limit less a fifth
  // of it.
  void TrimToLimit();
  void Clear();

  uint64_t m_nSeverityThreshold = 0;
  uint64_t m_nVisibleLimit = 100;
  uint64_t m_nFileSizeLimit = 0;  // bytes; 0 writes no file

 private:
  // Severities compare as unsigned numbers, a negative one sign-extended.
  bool IsBelowThreshold(int64_t severity) const;
  CTTPtr<CTraceMessage> NewEntry();
  void Append(const CTTPtr<CTraceMessage>& entry);
  void WriteLine(const CTraceMessage& entry) const;
  void FireCount(const CID& event, int64_t count);

  std::string m_StrLogFilePath;
};

// The application's trace list; null when there is none (it is never made here).
CTraceMessages* FindTraceMessages();

// A message that carries only the text, of the severity (an activity line
// unless told), logged in the trace list when there is one; false when it
// cannot be made.
bool CreateSystemTextMessage(std::string_view text,
                             int32_t severity = CUserMessage::kSeverityActivity);

// Applies the trace options of the settings: minimum "SeverityEvents",
// visible limit "VisibleEventsCount", file limit "FileSizeEvents" MiB while
// "SaveEventsInFile" is on (else no file). A smaller visible limit trims at once.
void InitializeTraceMessage(CTraceMessages& trace, CAppSettings& settings);
