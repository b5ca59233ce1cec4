#include "app/InstanceSharedBlock.h"

#include <algorithm>
#include <cstring>

#include "platform/Text.h"

void CInstanceSharedBlock::Reset() {
  std::memset(m_pBytes + kSizeOffset + 4, 0, kSize - 4);
  Write32(kSizeOffset, kSize);
}

uint32_t CInstanceSharedBlock::Read32(size_t offset) const {
  uint32_t value = 0;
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
  if (used + units.size() + 1 > kTextUnits) return false;
  for (size_t i = 0; i < units.size(); ++i) SetTextUnit(used + i, units[i]);
  SetTextUnit(used + units.size(), u'\0');
  Write32(kUsedOffset, static_cast<uint32_t>(used + units.size() + 1));
  return true;
}

bool CInstanceSharedBlock::TakeFirst(std::string& line) {
  const uint32_t used = Used();
  if (used == 0) return false;
  std::u16string units;
  size_t end = 0;
  for (; end < used && TextUnit(end) != u'\0'; ++end) units += TextUnit(end);
  // A line without its NUL takes the rest of the queued text.
  const size_t taken = std::min<size_t>(end + 1, used);
  uint8_t* text = m_pBytes + kTextOffset;
  std::memmove(text, text + 2 * taken, 2 * (used - taken));
  std::memset(text + 2 * (used - taken), 0, 2 * taken);
  Write32(kUsedOffset, static_cast<uint32_t>(used - taken));
  line = qv::Utf16ToUtf8(units);
  return true;
}
