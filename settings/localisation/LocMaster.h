// CLocMaster: the application's localisation, the global object
// "C_CLocMaster". It reads the language files of the "Languages" folder of the
// application folder, falls back to "en" for texts the selected culture lacks,
// follows the "Culture" option through "M_OnCultureChanged" and announces
// every switch with "M_OnLocalizationChanged". Without language tables (the
// file of "en" failed to load) every lookup fails.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "framework/core/FuncPtr.h"
#include "framework/core/FuncWEvents.h"
#include "settings/localisation/LocTables.h"

inline constexpr CID M_OnLocalizationChanged("M_OnLocalizationChanged");

class CLocMaster : public CFuncWEvents {
  QV_DECLARE_CLASS(CLocMaster, CFuncWEvents)
 public:
  CLocMaster() = default;
  ~CLocMaster() override;
  void PostConstruct() override;
  void UnregisterObjectID() override;

  bool HasLanguageTables() const { return m_pTables != nullptr; }
  // The file of "en" loaded: the program needs it to start.
  bool HasFallbackLanguage() const { return m_pTables && m_pTables->HasFallback(); }
  // Without it: the file of "en" and why it did not load.
  const std::string& FallbackFailure() const { return m_StrFallbackFailure; }

  bool GetText(const CID& key, std::string& text);
  bool FormatText1(const CID& key, std::string_view p1, std::string& text);
  bool FormatText2(const CID& key, std::string_view p1, std::string_view p2, std::string& text);
  bool FormatText3(const CID& key, std::string_view p1, std::string_view p2, std::string_view p3,
                   std::string& text);
  bool FormatText5(const CID& key, std::string_view p1, std::string_view p2, std::string_view p3,
                   std::string_view p4, std::string_view p5, std::string& text);
  bool FormatText6(const CID& key, std::string_view p1, std::string_view p2, std::string_view p3,
                   std::string_view p4, std::string_view p5, std::string_view p6,
                   std::string& text);

  bool SetCulture(const std::string& code);
  std::string GetCurrentCulture();
  bool IsEnglishCulture() const;
  size_t CultureCount() const { return m_pTables ? m_pTables->CultureCount() : 0; }
  bool GetLanguageCodeByIndex(size_t index, std::string& code);
  bool GetCultureDisplayName(std::string_view code, std::string& name);
  bool IsLoadableCulture(std::string_view code) const {
    return m_pTables && m_pTables->IsLoadableCulture(code);
  }
  // Reads the loaded languages again; answers how many loaded.
  uint32_t GetLanguageCount();
  // Why the last load or lookup failed.
  std::string LastErrorText() const {
    return m_pTables ? m_pTables->LastErrorText() : std::string();
  }

  // "PR_Sender": the option node whose value names the new culture. When the
  // culture cannot be selected, the option is set back to "en" and the
  // reason is reported.
  void MOnCultureChanged(DaValueList& in, DaValueList& out);

 private:
  bool Format(const CID& key, std::initializer_list<std::string_view> arguments, std::string& text);

  std::unique_ptr<CLocTables> m_pTables;
  std::string m_StrFallbackFailure;
  CID m_cidChangeEvent = M_OnLocalizationChanged;
};

// The global master, created on first use; empty once the application has
// begun to end.
CTTPtr<CLocMaster> ObtainLocMaster();
