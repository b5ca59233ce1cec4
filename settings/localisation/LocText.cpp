#include "settings/localisation/LocText.h"

#include "framework/values/LocalizedText.h"
#include "settings/localisation/LocMaster.h"

namespace {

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
    return master.FormatText1(key, p1, text);
  });
}

std::string GetLocText2(const CID& key, std::string_view p1, std::string_view p2) {
  return LocalisedOrKey(key, [&](CLocMaster& master, std::string& text) {
    return master.FormatText2(key, p1, p2, text);
  });
}

std::string GetLocText3(const CID& key, std::string_view p1, std::string_view p2,
                        std::string_view p3) {
  return LocalisedOrKey(key, [&](CLocMaster& master, std::string& text) {
    return master.FormatText3(key, p1, p2, p3, text);
  });
}

namespace {
// The framework's texts come from the language tables.
const bool g_sourceInstalled = (qv::SetLocalizedTextSource(GetLocText), true);
}  // namespace
