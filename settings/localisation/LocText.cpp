#include "settings/localisation/LocText.h"

#include "framework/core/Globals.h"
#include "framework/values/LocalizedText.h"
#include "platform/Text.h"
#include "settings/localisation/LocMaster.h"

namespace {

// A parameter is a name, a path, a number or a text from elsewhere (a server's
// answer): what it holds is shown, never a line end or a terminal's control
// sequence, so a name cannot split the message it stands in or forge a line
// of the log.
std::string Shown(std::string_view parameter) { return qv::PrintableText(parameter); }

template <typename Lookup>
std::string LocalisedOrKey(const CID& key, Lookup lookup) {
  CTTPtr<CLocMaster> master = ObtainLocMaster();
  std::string text;
  if (master.Peek() && lookup(*master.Peek(), text)) return text;
  return key.ToString();
}

}  // namespace

std::string GetLocText(const CID& key) {
  return LocalisedOrKey(
      key, [&](CLocMaster& master, std::string& text) { return master.GetText(key, text); });
}

std::string GetLocText1(const CID& key, std::string_view p1) {
  return LocalisedOrKey(key, [&](CLocMaster& master, std::string& text) {
    return master.FormatText1(key, Shown(p1), text);
  });
}

std::string GetLocText2(const CID& key, std::string_view p1, std::string_view p2) {
  return LocalisedOrKey(key, [&](CLocMaster& master, std::string& text) {
    return master.FormatText2(key, Shown(p1), Shown(p2), text);
  });
}

std::string GetLocText3(const CID& key, std::string_view p1, std::string_view p2,
                        std::string_view p3) {
  return LocalisedOrKey(key, [&](CLocMaster& master, std::string& text) {
    return master.FormatText3(key, Shown(p1), Shown(p2), Shown(p3), text);
  });
}

std::string GetLocText5(const CID& key, std::string_view p1, std::string_view p2,
                        std::string_view p3, std::string_view p4, std::string_view p5) {
  return LocalisedOrKey(key, [&](CLocMaster& master, std::string& text) {
    return master.FormatText5(key, Shown(p1), Shown(p2), Shown(p3), Shown(p4), Shown(p5), text);
  });
}

std::string GetLocText6(const CID& key, std::string_view p1, std::string_view p2,
                        std::string_view p3, std::string_view p4, std::string_view p5,
                        std::string_view p6) {
  return LocalisedOrKey(key, [&](CLocMaster& master, std::string& text) {
    return master.FormatText6(key, Shown(p1), Shown(p2), Shown(p3), Shown(p4), Shown(p5), Shown(p6),
                              text);
  });
}

namespace {

// Only tables that are loaded already count; none are loaded for the asking.
std::string LoadedNonEnglishCulture() {
  auto* master = dynamic_cast<CLocMaster*>(LookupGlobalObject(CLocMaster::ClassKey()).GetPtr());
  if (!master || !master->HasLanguageTables() || master->IsEnglishCulture()) return {};
  return master->GetCurrentCulture();
}

// The framework's texts and cultures come from the language tables.
const bool g_sourceInstalled = (qv::SetLocalizedTextSource(GetLocText),
                                qv::SetNonEnglishCultureSource(LoadedNonEnglishCulture), true);

}  // namespace
