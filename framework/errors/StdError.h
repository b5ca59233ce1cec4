// CStdError: the error object of a context. Its map holds the merged
// attributes of everything added to it (the latest value of every key, plus
// the default severity and time stamp); its items, one CStdErrorTrack per
// added error, keep each error's own attributes in the order they came.
#pragma once

#include <cstdint>
#include <string>

#include "framework/containers/UnivList.h"
#include "framework/containers/UnivMap.h"
#include "framework/core/FuncPtr.h"

inline constexpr CID M_SingleAttributeToString("M_SingleAttributeToString");
inline constexpr CID M_ShowErrorBoxForThisError("M_ShowErrorBoxForThisError");
inline constexpr CID M_ShowRoughMessageBox("M_ShowRoughMessageBox");
inline constexpr CID PR_HWND("PR_HWND");

inline constexpr int64_t kSeverityInformational = 1000;
inline constexpr int64_t kSeverityFileAccess = 7000;
inline constexpr int64_t kSeverityDefault = 8000;
inline constexpr int64_t kSeverityInternal = 9000;

// One item of an error: its attributes by key.
class CStdErrorTrack : public CUnivMap {
  QV_DECLARE_CLASS(CStdErrorTrack, CUnivMap)
};

class CStdError : public CUnivMap {
  QV_DECLARE_CLASS(CStdError, CUnivMap)
 public:
  ~CStdError() override;

  int32_t ItemCount() const { return m_spItems.Peek() ? m_spItems.Peek()->GetCount() : 0; }
  // The item list, or null before the first item.
  CUnivList* Items() const { return m_spItems.Peek(); }

  // Attribute pairs of one error -> a new item; the map takes them over.
  void MAddError(DaValueList& in, DaValueList& out);
  // "PR_StreamCharacteristics" -> "PR_Def": the error's text at the options'
  // completeness.
  void MToString(DaValueList& in, DaValueList& out);
  // "PR_Item" (an item, or this error's own map) -> "PR_Def": its attributes
  // on one line.
  void MSingleItemToString(DaValueList& in, DaValueList& out);
  // "PR_Item" (a key), "PR_Map", "PR_String", "PR_FlagLast": appends one attribute.
  void MSingleAttributeToString(DaValueList& in, DaValueList& out);
  void MShowErrorBoxForThisError(DaValueList& in, DaValueList& out);
  // "PR_HWND" (optional owner): a plain box with the full text.
  void MShowRoughMessageBox(DaValueList& in, DaValueList& out);

 private:
  CTTPtr<CUnivList> m_spItems;
};

// "EATTR_SEVERITY" of an error object or item; 0 when absent or no integer.
int32_t GetErrorSeverity(CFunc* error);
// The error's text at the completeness; empty when printing fails (the
// failure is left pending).
std::string ErrorToText(CFunc* error, int64_t completeness);
// The display text of a key: its fixed label, else its own text. Null when
// that leaves an error pending.
CSPtr IDToDisplayString(const CID& key);
