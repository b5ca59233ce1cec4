/*
 * Keeps the shared block's fields in a fixed little-endian layout by going through single bytes.
 * Queued lines lie end to end from unit 0, and the used count marks where the next one goes:
 * Append writes there, while TakeFirst and TakeBack find a line's limits with LineEnd and close
 * the gap with RemoveUnits. No method here takes a lock, so the caller holds the shared-memory
 * mutex around the whole call.
 */
#include "app/InstanceSharedBlock.h"

#include <algorithm>
#include <cstring>

#include "platform/Text.h"

void CInstanceSharedBlock::Reset() {
  // Clearing starts at byte 4, so a block that already carries its size never shows a zero there
  // during a reset.
  std::memset(m_pBytes + kSizeOffset + 4, 0, kSize - 4);
  Write32(kSizeOffset, kSize);
}

uint32_t CInstanceSharedBlock::Read32(size_t offset) const {
  uint32_t value = 0;
  // Goes from the highest byte down: 18 10 00 00 in the block gives 0x1018, which is 4120.
  for (size_t i = 4; i-- > 0;) value = value << 8 | m_pBytes[offset + i];
  return value;
}

void CInstanceSharedBlock::Write32(size_t offset, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) m_pBytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

char16_t CInstanceSharedBlock::TextUnit(size_t index) const {
  const size_t at = kTextOffset + 2 * index;
  return static_cast<char16_t>(m_pBytes[at] | m_pBytes[at + 1] << 8);
}

void CInstanceSharedBlock::SetTextUnit(size_t index, char16_t unit) {
  const size_t at = kTextOffset + 2 * index;
  m_pBytes[at] = static_cast<uint8_t>(unit);
  m_pBytes[at + 1] = static_cast<uint8_t>(unit >> 8);
}

uint64_t CInstanceSharedBlock::Window() const {
  // The upper half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
  return Read32(kWindowOffset) | uint64_t{Read32(kWindowOffset + 4)} << 32;
}

void CInstanceSharedBlock::SetWindow(uint64_t window) {
  Write32(kWindowOffset, static_cast<uint32_t>(window));
  Write32(kWindowOffset + 4, static_cast<uint32_t>(window >> 32));
}

// Another process of the user may have written anything: never past the text area.
uint32_t CInstanceSharedBlock::Used() const { return std::min(Read32(kUsedOffset), kTextUnits); }

bool CInstanceSharedBlock::IsReady() const { return Read32(kReadyOffset) != 0; }

void CInstanceSharedBlock::SetReady() { Write32(kReadyOffset, 1); }

bool CInstanceSharedBlock::Append(std::string_view line) {
  const std::u16string units = qv::Utf8ToUtf16(line);
  const uint32_t used = Used();
  // The 1 is for the NUL: with 2,040 units used, a line of 7 units just fits the 2,048 and one of
  // 8 is refused.
  if (used + units.size() + 1 > kTextUnits) return false;
  for (size_t i = 0; i < units.size(); ++i) SetTextUnit(used + i, units[i]);
  SetTextUnit(used + units.size(), u'\0');
  Write32(kUsedOffset, static_cast<uint32_t>(used + units.size() + 1));
  return true;
}

// For the units "ab", NUL, "c", NUL the end from 0 is 3 and from 3 it is 5. With `start` below the
// used count the result is past `start`, which keeps TakeBack's loop moving.
size_t CInstanceSharedBlock::LineEnd(size_t start) const {
  const uint32_t used = Used();
  size_t end = start;
  while (end < used && TextUnit(end) != u'\0') ++end;
  // A line without its NUL takes the rest of the queued text.
  return std::min<size_t>(end + 1, used);
}

void CInstanceSharedBlock::RemoveUnits(size_t start, size_t end) {
  const uint32_t used = Used();
  uint8_t* text = m_pBytes + kTextOffset;
  // The ranges may overlap, hence memmove. With 5 units used and 0 to 3 taken out, units 3 and 4
  // move to 0 and 1, units 2 to 4 are zeroed and the count becomes 2.
  std::memmove(text + 2 * start, text + 2 * end, 2 * (used - end));
  std::memset(text + 2 * (used - (end - start)), 0, 2 * (end - start));
  Write32(kUsedOffset, static_cast<uint32_t>(used - (end - start)));
}

bool CInstanceSharedBlock::TakeFirst(std::string& line) {
  if (Used() == 0) return false;
  const size_t end = LineEnd(0);
  std::u16string units;
  for (size_t i = 0; i < end && TextUnit(i) != u'\0'; ++i) units += TextUnit(i);
  RemoveUnits(0, end);
  line = qv::Utf16ToUtf8(units);
  return true;
}

bool CInstanceSharedBlock::TakeBack(std::string_view line) {
  const std::u16string units = qv::Utf8ToUtf16(line);
  for (size_t start = 0; start < Used();) {
    const size_t end = LineEnd(start);
    // Comparing lengths first keeps "ab" from matching a queued "abc"; a last line that lacks its
    // NUL matches nothing.
    bool same = end - start == units.size() + 1 && TextUnit(end - 1) == u'\0';
    for (size_t i = 0; same && i < units.size(); ++i) same = TextUnit(start + i) == units[i];
    if (same) {
      RemoveUnits(start, end);
      return true;
    }
    start = end;
  }
  return false;
}
