// CInstanceSharedBlock: the block the instances of one user share, in the
// bytes other processes read too (little-endian, no gaps):
//   0 size (4 bytes, 4120)       4 reserved (4, 0)
//   8 main window (8): the process id of the first instance, 0 for none
//  16 used (4): UTF-16 units of queued text, terminators included
//  20 ready (4): 1 once the first instance has finished its start-up
//  24 text: 2,048 UTF-16 units, the queued lines each followed by a NUL
// Every field but the size is read and written under the shared-memory mutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CInstanceSharedBlock {
 public:
  static constexpr size_t kSize = 4120;
  static constexpr size_t kSizeOffset = 0;
  static constexpr size_t kWindowOffset = 8;
  static constexpr size_t kUsedOffset = 16;
  static constexpr size_t kReadyOffset = 20;
  static constexpr size_t kTextOffset = 24;
  static constexpr uint32_t kTextUnits = (kSize - kTextOffset) / 2;

  explicit CInstanceSharedBlock(uint8_t* bytes) : m_pBytes(bytes) {}

  // A fresh block: every byte after the size zero, then the size.
  void Reset();
  // The size an instance wrote: kSize in a block one of them set up.
  uint32_t Size() const { return Read32(kSizeOffset); }
  uint64_t Window() const;
  void SetWindow(uint64_t window);
  uint32_t Used() const;
  bool IsReady() const;
  void SetReady();
  // Queues the line with its NUL; false, and nothing changed, when it does not fit.
  bool Append(std::string_view line);
  // Takes the first queued line out and moves the rest to the front; false
  // when nothing is queued.
  bool TakeFirst(std::string& line);
  // Takes the first queued line that is exactly `line` out, the others kept
  // in order; false when none is.
  bool TakeBack(std::string_view line);

 private:
  // The end of the queued line that starts at `start`, past its NUL.
  size_t LineEnd(size_t start) const;
  // Takes the units out, the later ones moved down and the freed ones zeroed.
  void RemoveUnits(size_t start, size_t end);
  uint32_t Read32(size_t offset) const;
  void Write32(size_t offset, uint32_t value);
  char16_t TextUnit(size_t index) const;
  void SetTextUnit(size_t index, char16_t unit);

  uint8_t* m_pBytes;
};
