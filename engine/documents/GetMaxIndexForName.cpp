/*
 * Gathers the numbers that follow a base text in element names and finds the first gap among them.
 * The functor is called per element; Result sorts and scans the list, so it belongs after the
 * walk.
 */
#include "engine/documents/GetMaxIndexForName.h"

#include "platform/Text.h"

namespace {

// Decimal digits only; an empty text is 0. Numbers too long to matter are not taken.
bool ReadNumber(std::string_view digits, int64_t& number) {
  // Eighteen digits stay below the int64_t limit of about 9.2 * 10^18, so the sum cannot overflow.
  if (digits.size() > 18) return false;
  number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  return true;
}

}  // namespace

GetMaxIndexForName_Functor::GetMaxIndexForName_Functor(std::string baseText, NameOfElement nameOf,
                                                       CTTPtr<CUnivList> numbers)
    : m_StrBaseText(std::move(baseText)), m_pNameOf(nameOf), m_pNumbers(std::move(numbers)) {}

void GetMaxIndexForName_Functor::operator()(const DaValue& element) {
  const std::string name = m_pNameOf(element);
  if (!name.starts_with(m_StrBaseText)) return;
  int64_t number = 0;
  if (ReadNumber(qv::TrimBlanks(std::string_view(name).substr(m_StrBaseText.size())), number))
    m_pNumbers->AddItem(number);
}

int64_t GetMaxIndexForName_Functor::Result() {
  SortList(m_pNumbers, [](const DaValue& a, const DaValue& b) { return a.GetInt() < b.GetInt(); });
  // Sorted 0, 1, 1, 2, 5 gives 3: the 0 and the second 1 are passed over, and 5 ends the scan.
  int64_t smallestFree = 1;
  for (Position position = m_pNumbers->GetHeadPosition(); position;) {
    const int64_t number = m_pNumbers->GetNext(position).GetInt();
    if (number == smallestFree)
      ++smallestFree;
    else if (number > smallestFree)
      break;
  }
  return smallestFree;
}
