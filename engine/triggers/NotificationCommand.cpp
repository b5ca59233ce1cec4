#include "engine/triggers/NotificationCommand.h"

#include <algorithm>
#include <string_view>

namespace qv {
namespace {

// Part of one word: text of the template, where placeholders are looked for,
// or a value put in, which is never looked into again.
struct Piece {
  std::string text;
  bool value = false;
};
using Word = std::vector<Piece>;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::vector<Word> SplitWords(std::string_view pattern) {
  std::vector<Word> words;
  std::string current;
  bool inWord = false, quoted = false;
  for (const char c : pattern) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if (IsBlank(c) && !quoted) {
      if (inWord) words.push_back({{current}});
      current.clear();
      inWord = false;
    } else {
      current += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back({{current}});
  return words;
}

std::string CleanValue(std::string value) {
  while (!value.empty() && IsBlank(value.back())) value.pop_back();
  std::replace(value.begin(), value.end(), '"', '\'');
  return value;
}

// Replaces the first occurrence in the template text of the words; false
// when there is none.
bool FillFirst(std::vector<Word>& words, const std::string& name, const std::string& value,
               bool asValue) {
  for (Word& word : words)
    for (size_t i = 0; i < word.size(); ++i) {
      if (word[i].value) continue;
      const size_t at = word[i].text.find(name);
      if (at == std::string::npos) continue;
      Piece after{word[i].text.substr(at + name.size())};
      word[i].text.resize(at);
      word.insert(word.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                  {Piece{value, asValue}, std::move(after)});
      return true;
    }
  return false;
}

bool NeedsQuotes(std::string_view value) {
  return value.find_first_of(" &|<>^()") != std::string_view::npos;
}

// The shown form: the value in place of the first occurrence, between double
// quotes when it needs them and the template does not quote it already.
void ShowFilled(std::string& text, const std::string& name, const std::string& value) {
  const size_t at = text.find(name);
  if (at == std::string::npos) return;
  std::string left = text.substr(0, at);
  const std::string right = text.substr(at + name.size());
  const bool quote = NeedsQuotes(value);
  if (quote && (left.empty() || left.back() != '"')) left += " \"";
  left += value;
  if (quote && (right.empty() || right.front() != '"')) left += '"';
  text = left + right;
}

}  // namespace

NotificationCommand MakeNotificationCommand(const std::string& pattern,
                                            const std::vector<Placeholder>& placeholders) {
  NotificationCommand command;
  command.text = pattern;
  std::vector<Word> words = SplitWords(pattern);
  for (const Placeholder& placeholder : placeholders) {
    const std::string value = CleanValue(placeholder.value);
    FillFirst(words, placeholder.name, value, true);
    ShowFilled(command.text, placeholder.name, value);
  }
  command.wait = FillFirst(words, kWaitPlaceholder, "", false);
  if (command.wait) {
    const size_t at = command.text.find(kWaitPlaceholder);
    if (at != std::string::npos) command.text.erase(at, std::string_view(kWaitPlaceholder).size());
  }
  for (const Word& word : words) {
    std::string argument;
    bool hadValue = false;
    for (const Piece& piece : word) {
      argument += piece.text;
      hadValue = hadValue || piece.value;
    }
    // The word that was only "%wait%" goes with it.
    if (!argument.empty() || hadValue) command.arguments.push_back(std::move(argument));
  }
  return command;
}

}  // namespace qv
