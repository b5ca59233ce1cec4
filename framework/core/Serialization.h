// What the settings writer and reader hand to the objects they store and load.
#pragma once

#include <string>

class CFunc;
class DaValue;

// The writer's side: an object hands each of its stored children to Visit.
class CObjectVisitor {
 public:
  virtual ~CObjectVisitor() = default;
  // One child: its value under its key (a member key, a container key, or the
  // null value for list items); `owner` is the object whose member it is, or null.
  // Answers 0 when the child could not be written.
  virtual int Visit(const DaValue& value, const DaValue& key, CFunc* owner) = 0;
  // Character data of the element being written.
  virtual int SetText(const std::string& text) = 0;
};

// The reader's side, handed back to the objects it loads.
class CReadingContext {
 public:
  virtual ~CReadingContext() = 0;
  // The character data of the element just finished; false when there is none to give.
  virtual bool GetText(std::string&) const { return false; }
};

inline CReadingContext::~CReadingContext() = default;
