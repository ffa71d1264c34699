#pragma once

#include <string>

namespace toolkit {

// Where text fields copy to and paste from. The Windows embedding installs the system
// clipboard; without one, text stays inside the process.
class TextClipboard {
 public:
  virtual ~TextClipboard() = default;
  virtual std::string read() const = 0;
  virtual void write(const std::string& text) = 0;

  static TextClipboard& current();
  static void setCurrent(TextClipboard* clipboard);  // nullptr: the in-process one
};

class MemoryTextClipboard : public TextClipboard {
 public:
  std::string read() const override { return text_; }
  void write(const std::string& text) override { text_ = text; }

 private:
  std::string text_;
};

}  // namespace toolkit
