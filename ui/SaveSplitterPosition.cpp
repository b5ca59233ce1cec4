/*
 * Exchanges the splitter bar's position with the page: Show sends the stored position to the shim,
 * and TakePosition reads the current one back through SetPosition, which limits its range.
 */
#include "ui/SaveSplitterPosition.h"

#include <algorithm>
#include <limits>

#include "ui/PageWindowHost.h"

bool CSaveSplitterPosition::Show() {
  qv::PageWindowHost* host = m_Frame.Host();
  if (!host || !host->IsLoaded(m_Frame.Window())) return false;
  const qv::ScriptCallOutcome shown =
      host->CallScript(m_Frame.Window(), qv::kShimSplitter,
                       {DaValue(m_nOrientation), DaValue(m_nSplitterPosition)}, false);
  // The shim's answer counts only as a non-zero integer; a failed call or another type gives
  // false.
  return shown.code == qv::S_OK && shown.result.IsInteger() && shown.result.GetInt() != 0;
}

void CSaveSplitterPosition::TakePosition() {
  qv::PageWindowHost* host = m_Frame.Host();
  if (!host) return;
  const std::string window = m_Frame.Window();
  if (host->IsLoaded(window)) {
    // The call runs the loop nested: the window, and this with it, may end meanwhile.
    const std::weak_ptr<const int> life = m_Frame.Life();
    const qv::ScriptCallOutcome asked =
        host->CallScript(window, qv::kShimSplitterPosition, {}, false);
    // Once the token has expired, neither m_Frame nor any member may be touched.
    if (life.expired()) return;
    // A failed call or a non-integer answer falls through to the last reported position.
    if (asked.code == qv::S_OK && asked.result.IsInteger()) {
      SetPosition(asked.result.GetInt());
      return;
    }
  }
  if (const std::optional<int> reported = host->ReportedSplitterPosition(window))
    SetPosition(*reported);
}

void CSaveSplitterPosition::SetPosition(int64_t position) {
  // Clamping in 64 bits comes before the cast: -5 becomes 0, and 3000000000 becomes 2147483647.
  m_nSplitterPosition =
      static_cast<int32_t>(std::clamp<int64_t>(position, 0, std::numeric_limits<int32_t>::max()));
}
