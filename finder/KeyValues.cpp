#include "KeyValues.h"

#include <algorithm>
#include <utility>

#include "AsciiCase.h"

namespace {

enum class TTokenKind { End, Open, Close, Text, Damaged };

struct TToken {
  TTokenKind Kind;
  std::string Text;
};

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

class TReader {
 public:
  TReader(std::string_view text, const TKeyValuesLimits& limits) : FText(text), FLimits(limits) {
    if (FText.starts_with("\xEF\xBB\xBF")) FText.remove_prefix(3);  // a BOM from an editor
  }

  std::vector<TKeyValue> Read() {
    std::vector<TKeyValue> entries;
    ReadEntries(entries, 0);
    return entries;
  }

 private:
  // Reads entries up to the brace that closes the block (the end of the text at the top). False
  // when the reading has to stop: damage, or a limit reached.
  bool ReadEntries(std::vector<TKeyValue>& entries, std::size_t depth) {
    for (;;) {
      TToken key = Next();
      switch (key.Kind) {
        case TTokenKind::End: return depth == 0;
        case TTokenKind::Close: return depth > 0;
        case TTokenKind::Open:
        case TTokenKind::Damaged: return false;
        case TTokenKind::Text: break;
      }
      TToken value = Next();
      if (value.Kind != TTokenKind::Text && value.Kind != TTokenKind::Open) return false;
      if (value.Kind == TTokenKind::Open && depth + 1 > FLimits.MaxDepth) return false;
      if (++FEntries > FLimits.MaxEntries) return false;
      TKeyValue& entry = entries.emplace_back();
      entry.Key = std::move(key.Text);
      if (value.Kind == TTokenKind::Text) {
        entry.Value = std::move(value.Text);
        continue;
      }
      entry.IsBlock = true;
      if (!ReadEntries(entry.Children, depth + 1)) return false;
    }
  }

  // The next key, value or brace. Conditions ([$WIN32], [!$X360]) are passed over: the files
  // the finder reads carry none that would change what they say.
  TToken Next() {
    for (;;) {
      SkipBlanksAndComments();
      if (FAt == FText.size()) return {TTokenKind::End, {}};
      const char c = FText[FAt];
      if (c == '{') return ++FAt, TToken{TTokenKind::Open, {}};
      if (c == '}') return ++FAt, TToken{TTokenKind::Close, {}};
      if (c == '"') return Quoted();
      if (c != '[') return Bare();
      const std::size_t end = FText.find(']', FAt);
      if (end == std::string_view::npos) return {TTokenKind::Damaged, {}};
      FAt = end + 1;
    }
  }

  void SkipBlanksAndComments() {
    while (FAt < FText.size()) {
      if (IsBlank(FText[FAt])) {
        ++FAt;
      } else if (FText.substr(FAt, 2) == "//") {
        const std::size_t end = FText.find('\n', FAt);
        FAt = end == std::string_view::npos ? FText.size() : end + 1;
      } else {
        return;
      }
    }
  }

  // Steam writes \\, \", \n and \t; any other backslash stays as it is, with what follows it.
  TToken Quoted() {
    std::string text;
    for (++FAt; FAt < FText.size();) {
      const char c = FText[FAt++];
      if (c == '"') return {TTokenKind::Text, std::move(text)};
      if (c != '\\') {
        text += c;
        continue;
      }
      if (FAt == FText.size()) break;
      switch (const char escaped = FText[FAt++]) {
        case 'n': text += '\n'; break;
        case 't': text += '\t'; break;
        case '\\':
        case '"': text += escaped; break;
        default: text += '\\', text += escaped;
      }
    }
    return {TTokenKind::Damaged, {}};  // the text ends inside the quotes: cut short
  }

  TToken Bare() {
    const auto end =
        std::find_if(FText.begin() + static_cast<std::ptrdiff_t>(FAt), FText.end(),
                     [](char c) { return IsBlank(c) || c == '{' || c == '}' || c == '"'; });
    const std::size_t start = FAt;
    FAt = static_cast<std::size_t>(end - FText.begin());
    return {TTokenKind::Text, std::string(FText.substr(start, FAt - start))};
  }

  std::string_view FText;
  const TKeyValuesLimits& FLimits;
  std::size_t FAt = 0;
  std::size_t FEntries = 0;
};

}  // namespace

std::vector<TKeyValue> ParseKeyValues(std::string_view text, const TKeyValuesLimits& limits) {
  if (text.size() > limits.MaxBytes) return {};
  return TReader(text, limits).Read();
}

const TKeyValue* FindKey(const std::vector<TKeyValue>& entries, std::string_view key) {
  const auto found = std::ranges::find_if(
      entries, [key](const TKeyValue& entry) { return SameIgnoringAsciiCase(entry.Key, key); });
  return found == entries.end() ? nullptr : &*found;
}
