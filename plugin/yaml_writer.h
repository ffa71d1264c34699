// A small writer of block-style YAML documents (nested mappings of scalars). It chooses how each
// text is written: plain where YAML reads it back as the same text, single-quoted where that is
// not so, double-quoted with escapes where the text holds characters a quoted line cannot carry.
// Callers never quote a value themselves.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel {

// The text as one YAML scalar that every YAML 1.1 or 1.2 reader takes for exactly that text.
std::string YamlScalar(std::string_view text);

class YamlWriter {
 public:
  // "key:" and a mapping nested two blanks deeper, until the matching EndMap.
  YamlWriter& BeginMap(std::string_view key);
  YamlWriter& EndMap();
  YamlWriter& Text(std::string_view key, std::string_view value);
  YamlWriter& Number(std::string_view key, int64_t value);
  YamlWriter& Boolean(std::string_view key, bool value);
  YamlWriter& BlankLine();

  // The document with LF line breaks.
  const std::string& document() const { return document_; }

 private:
  void Line(std::string_view key, std::string_view written_value);

  std::string document_;
  int depth_ = 0;
};

}  // namespace quorvel
