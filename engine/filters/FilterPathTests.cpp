// Criterion 17: the scope of the definition (files, folders, or folders and
// the mask below them) together with its mask, tested as a name, as a path
// anchored at the job's root, or as a path whose components may match
// anywhere along the item's path.
#include <algorithm>
#include <span>

#include "engine/filters/FilterCriteria.h"
#include "engine/filters/FilterNameMatch.h"
#include "settings/options/FilterOptionNode.h"

namespace qv {
namespace {

constexpr int64_t kFilesAndFolders = 0;
constexpr int64_t kFilesOnly = 1;
constexpr int64_t kFoldersOnly = 2;
constexpr int64_t kFoldersAndMask = 3;

using ChainView = std::span<const std::optional<std::string>>;

std::string_view ComponentAt(const std::vector<std::string>& components, int64_t index) {
  return index >= 0 && index < static_cast<int64_t>(components.size())
             ? std::string_view(components[static_cast<size_t>(index)])
             : std::string_view();
}

bool EntryMatches(const std::optional<std::string>& entry, std::string_view component) {
  return IsAnyEntryComponent(component) || (entry && MatchesFilterName(*entry, component));
}

// How many components the walk along the path compares: the last one is
// left for the item's own name unless only folders are asked for.
int64_t WalkedComponents(int64_t applyTo, int64_t b) { return applyTo == kFoldersOnly ? b : b - 1; }

// Steps 1 to 3 of both path tests: the item's depth against the mask's.
bool DepthFits(int64_t c, int64_t b, int64_t count, int64_t applyTo, bool folder) {
  // A file cannot be shallower than the mask's folder part.
  if (!(c > count || folder)) return false;
  if (c == b && ((applyTo == kFilesOnly && folder) || (applyTo == kFoldersOnly && !folder)))
    return false;
  return c <= b || applyTo == kFoldersAndMask;
}

}  // namespace

bool FilterItemView::ApplyToHolds(CFilterOptionNode& mask, std::string_view maskText,
                                  COptionNode& criterion, bool include) const {
  if (!HasExistingCopy()) return true;
  const int64_t applyTo = OptionIntegerOf(criterion);
  if (mask.m_bRooted) return RootedPathTest(mask.m_lMaskParts, applyTo, include);
  if (mask.m_lMaskParts.size() >= 2) return UnanchoredPathTest(mask.m_lMaskParts, applyTo, include);
  return NameTest(mask, maskText, applyTo, include);
}

bool FilterItemView::NameTest(const CFilterOptionNode& mask, std::string_view maskText,
                              int64_t applyTo, bool include) const {
  if (applyTo == kFoldersAndMask)
    return UnanchoredPathTest(
        mask.m_lMaskParts.empty() ? std::vector<std::string>{""} : mask.m_lMaskParts, applyTo,
        include);
  // An item whose kind changed in one folder is a file there and a folder
  // elsewhere: a definition of either kind applies to it, or the default
  // pair (files, folders) would silently leave every change of kind out.
  const bool scopeFits =
      applyTo == kFilesAndFolders ||
      ((applyTo == kFilesOnly || applyTo == kFoldersOnly) &&
       HasExistingCopyOfKind(applyTo == kFoldersOnly));
  if (!scopeFits) return false;
  if (IsAnyEntryComponent(maskText)) return true;
  const std::optional<std::string>* own = OwnName();
  if (!own) return MatchesFilterName("", maskText);
  return *own && MatchesFilterName(**own, maskText);
}

bool FilterItemView::OwnNameMatches(const std::vector<std::string>& components,
                                    int64_t index) const {
  const std::string_view component = ComponentAt(components, index);
  const std::optional<std::string>* own = OwnName();
  return own ? EntryMatches(*own, component) : EntryMatches(std::string(), component);
}

bool FilterItemView::RootedPathTest(const std::vector<std::string>& components, int64_t applyTo,
                                    bool include) const {
  const auto b = static_cast<int64_t>(components.size());
  const int64_t count = WalkedComponents(applyTo, b);
  const auto& chain = Chain();
  const auto c = static_cast<int64_t>(chain.size());
  if (!DepthFits(c, b, count, applyTo, FirstCopyIsFolder())) return false;
  int64_t i = 0;
  for (; i < c && i < count; ++i)
    if (!EntryMatches(chain[static_cast<size_t>(i)], ComponentAt(components, i))) return false;
  // An include definition lets every folder on the way to its path pass; an
  // exclude definition hits only the path itself.
  if (i == c || count == b) return include || c == b;
  // Every folder below the mask's folder part passes an include definition.
  if (include && FirstCopyIsFolder() && applyTo == kFoldersAndMask) return true;
  return OwnNameMatches(components, count);
}

bool FilterItemView::UnanchoredPathTest(const std::vector<std::string>& components, int64_t applyTo,
                                        bool include) const {
  const auto b = static_cast<int64_t>(components.size());
  const int64_t count = WalkedComponents(applyTo, b);
  ChainView chain(Chain());
  if (applyTo != kFoldersAndMask && static_cast<int64_t>(chain.size()) > b)
    chain = chain.last(static_cast<size_t>(b));
  const auto c = static_cast<int64_t>(chain.size());
  if (!DepthFits(c, b, count, applyTo, FirstCopyIsFolder())) return false;
  if (!(b == 1 && applyTo == kFoldersAndMask)) {
    // An exclude definition must match from the start of its chain; an
    // include one searches for its first component.
    bool matching = !include;
    int64_t i = 0;
    for (const std::optional<std::string>& entry : chain) {
      if (i >= count) break;
      const bool matches = EntryMatches(entry, ComponentAt(components, i));
      if (!matching) {
        if (matches) {
          ++i;
          matching = true;
        }
      } else if (matches) {
        ++i;
      } else {
        if (c - i < count) return false;
        i = 0;
        matching = false;
      }
    }
    if (!matching) return false;
  }
  if (count == b) return true;
  if (include && FirstCopyIsFolder() && applyTo == kFoldersAndMask) return true;
  return OwnNameMatches(components, count);
}

}  // namespace qv
