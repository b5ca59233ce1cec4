/*
 * Keeps a UTF-8 member's text either in place or as a string object, and converts between the two
 * on request without changing which one is held.
 */
#include "framework/values/Utf8Text.h"

#include "framework/values/DaUTF8String.h"
#include "framework/values/Encoding.h"
#include "framework/values/StringObjects.h"

std::string CUtf8Text::Text() const {
  if (const auto* text = std::get_if<std::string>(&m_Value)) return *text;
  std::string text;
  if (const auto* object = std::get_if<CSPtr>(&m_Value))
    GetUtf8StringObjectText(object->Get(), text);
  return text;
}

void CUtf8Text::Assign(std::string_view text) {
  std::string normalised;
  // Normalised into a separate string first, so `text` may view the text held now.
  CStringToUtf8(text, normalised);
  m_Value = std::move(normalised);
}

void CUtf8Text::AssignObject(CFunc* object) {
  // A null object fails the cast too and clears the field.
  if (dynamic_cast<CDaUTF8String*>(object))
    m_Value = CSPtr(object);
  else
    Clear();
}

CSPtr CUtf8Text::AsObject() const {
  if (const auto* object = std::get_if<CSPtr>(&m_Value)) return *object;
  // A new object on each call; changing it does not change the member.
  if (const auto* text = std::get_if<std::string>(&m_Value)) return NewDaUTF8String(*text);
  return CSPtr();
}
