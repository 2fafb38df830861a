/*
 * Turns the text of a form description into a tree of objects by recursive descent, in one forward
 * pass. ParseDocument reads the single root, ParseObject reads a header and then properties and
 * nested objects up to 'end', and ParseValue picks the reader for a value from its first
 * character. The readers share a position and a line number, and SkipBlanks is the one place that
 * counts lines, so a newline must be passed there and nowhere else. The first error throws with
 * its line, and no partial tree comes back.
 */
#include "core/FormDescription.h"

#include <cctype>
#include <charconv>

namespace {

// Forms nest a handful of levels; the cap keeps hostile text from exhausting the stack.
constexpr int MaxNesting = 32;

// The cast matters: std::isalpha and its kin are undefined for negative values, which bytes of
// UTF-8 text are where char is signed.
bool IsWordStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsWordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Gives -1 for anything that is not a hex digit, which ParseBinary turns into an error.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Expects a code up to 0x10FFFF that is not a surrogate, which ParseCharacterCode makes sure of.
// For 0xE9 the two-byte branch gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

class TParser {
 public:
  explicit TParser(std::string_view text) : FText(text) {}

  TObjectDescription ParseDocument() {
    SkipBlanks();
    TObjectDescription root = ParseObject(0);
    SkipBlanks();
    // A second top-level object ends up here too.
    if (!AtEnd()) Fail("unexpected text after the form's final 'end'");
    return root;
  }

 private:
  std::string_view FText;
  std::size_t FPos = 0;
  int FLine = 1;

  [[noreturn]] void Fail(const std::string& what) const { FailAt(FLine, what); }
  [[noreturn]] static void FailAt(int line, const std::string& what) {
    throw EFormDescriptionError(line, what);
  }

  bool AtEnd() const { return FPos >= FText.size(); }
  // The '\0' at the end matches no token, so callers can compare without testing for the end
  // first.
  char Peek() const { return AtEnd() ? '\0' : FText[FPos]; }

  void SkipBlanks() {
    while (!AtEnd()) {
      const char c = FText[FPos];
      if (c == '\n') {
        ++FLine;
      } else if (c != ' ' && c != '\t' && c != '\r') {
        return;
      }
      ++FPos;
    }
  }

  // Stops at a newline, unlike SkipBlanks, so that ParseValue can see that the line ended without
  // a value.
  void SkipSpaces() {
    while (Peek() == ' ' || Peek() == '\t' || Peek() == '\r') ++FPos;
  }

  void Expect(char c, const std::string& what) {
    SkipBlanks();
    if (Peek() != c) Fail("expected " + what);
    ++FPos;
  }

  // The view points into the parsed text, so callers copy what they keep. `what` serves the error
  // message only.
  std::string_view Word(const char* what) {
    SkipBlanks();
    if (!IsWordStart(Peek())) Fail(std::string("expected ") + what);
    const std::size_t start = FPos;
    while (!AtEnd() && IsWordChar(FText[FPos])) ++FPos;
    return FText.substr(start, FPos - start);
  }

  // A word with optional ".Part" suffixes, as in Font.Height or a reference to Form1.Button1.
  std::string DottedWord(const char* what) {
    std::string name(Word(what));
    while (Peek() == '.') {
      ++FPos;
      // Tested before Word, which would skip blanks: "Font. Height" is refused, not joined.
      if (!IsWordStart(Peek())) Fail(std::string("expected a name after '.' in ") + what);
      name += '.';
      name += Word(what);
    }
    return name;
  }

  TObjectDescription ParseObject(int depth) {
    // The root has depth 0, so 32 levels pass and the 33rd fails before it can recurse further.
    if (depth >= MaxNesting) Fail("objects nested too deeply");
    TObjectDescription object;
    if (Word("'object'") != "object") Fail("expected 'object'");
    object.Line = FLine;
    object.Name = Word("an object name");
    Expect(':', "':' after the object name");
    object.ClassName = Word("a class name");
    // Word and Expect skip newlines, so a header spread over several lines gets this far; the
    // changed line number gives it away.
    if (FLine != object.Line) FailAt(object.Line, "object header must be on one line");
    for (;;) {
      SkipBlanks();
      if (AtEnd()) {
        Fail("text ends inside object " + object.Name + " (line " + std::to_string(object.Line) +
             "): 'end' missing");
      }
      // Blanks are already skipped, so no newline lies between here and the end of the word. That
      // is why going back restores FPos alone and FLine stays right.
      const std::size_t save = FPos;
      const std::string_view word = Word("a property, 'object' or 'end'");
      if (word == "end") return object;
      if (word == "object") {
        // ParseObject reads the word 'object' itself, so it is handed back first.
        FPos = save;
        object.Children.push_back(ParseObject(depth + 1));
        continue;
      }
      FPos = save;
      TProperty property;
      property.Line = FLine;
      property.Name = DottedWord("a property name");
      Expect('=', "'=' after " + property.Name);
      property.Value = ParseValue();
      object.Properties.push_back(std::move(property));
    }
  }

  // The value starts on the line of its '=', which catches a forgotten value right there.
  TPropertyValue ParseValue() {
    SkipSpaces();
    TPropertyValue value;
    const char c = Peek();
    if (c == '-' || c == '$' || std::isdigit(static_cast<unsigned char>(c))) {
      value.Kind = TPropertyValue::TKind::Integer;
      value.Integer = ParseInteger();
    } else if (c == '\'' || c == '#') {
      value.Kind = TPropertyValue::TKind::String;
      value.Text = ParseString();
    } else if (IsWordStart(c)) {
      value.Kind = TPropertyValue::TKind::Identifier;
      value.Text = DottedWord("a value");
    } else if (c == '[') {
      value.Kind = TPropertyValue::TKind::Set;
      value.Items = ParseSet();
    } else if (c == '{') {
      value.Kind = TPropertyValue::TKind::Binary;
      value.Bytes = ParseBinary();
    } else if (c == '(') {
      value.Kind = TPropertyValue::TKind::StringList;
      value.Items = ParseStringList();
    } else if (c == '<') {
      Fail("collection values are not supported");
    } else if (AtEnd() || c == '\n') {
      // SkipSpaces left the newline in place, so FLine is still the line of the '='.
      Fail("expected a value after '='");
    } else {
      Fail("expected a value");
    }
    return value;
  }

  // The sign comes before the '$', so -$10 is -16. The digits are read as unsigned, and from_chars
  // then takes no sign of its own: both --5 and $-5 are malformed.
  std::int64_t ParseInteger() {
    const bool negative = Peek() == '-';
    if (negative) ++FPos;
    int base = 10;
    if (Peek() == '$') {
      base = 16;
      ++FPos;
    }
    const char* first = FText.data() + FPos;
    const char* last = FText.data() + FText.size();
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(first, last, magnitude, base);
    if (end == first) Fail("malformed number");
    if (error == std::errc::result_out_of_range) Fail("number out of range");
    FPos += static_cast<std::size_t>(end - first);
    // Without this, 12abc or 1.5 would give a number and leave the rest to be read as the next
    // property.
    if (IsWordChar(Peek()) || Peek() == '.') Fail("malformed number");
    constexpr std::uint64_t Limit = std::uint64_t{1} << 63;
    // The negative side reaches one further than the positive: 2^63 is accepted only with a minus
    // sign.
    if (magnitude > (negative ? Limit : Limit - 1)) Fail("number out of range");
    if (!negative) return static_cast<std::int64_t>(magnitude);
    // 2^63 does not fit a positive int64, so its negation is named outright and not computed.
    return magnitude == Limit ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
  }

  // 'text', #code runs written back to back, and such runs joined with '+' across lines.
  std::string ParseString() {
    std::string out;
    for (;;) {
      if (Peek() != '\'' && Peek() != '#') Fail("expected a string after '+'");
      // Runs that touch form one string: 'a'#66'c' gives aBc.
      while (Peek() == '\'' || Peek() == '#') {
        if (Peek() == '\'') {
          ParseQuoted(out);
        } else {
          ParseCharacterCode(out);
        }
      }
      // Looks past line ends for a '+'. If there is none, the blanks skipped are of no use to
      // whatever is read next.
      SkipBlanks();
      if (Peek() != '+') return out;
      ++FPos;
      SkipBlanks();
    }
  }

  void ParseQuoted(std::string& out) {
    ++FPos;
    for (;;) {
      // Ends at the line, so a forgotten closing quote is reported where it happened and does not
      // swallow the following lines.
      if (AtEnd() || FText[FPos] == '\n' || FText[FPos] == '\r') Fail("unterminated string");
      const char c = FText[FPos++];
      if (c != '\'') {
        // The quote just read is already behind FPos, so Peek() shows the character after it: a
        // second quote stands for one in the text, as 'It''s' gives It's, and anything else closes
        // the string.
        out += c;
      } else if (Peek() == '\'') {
        out += '\'';
        ++FPos;
      } else {
        return;
      }
    }
  }

  std::uint32_t CharacterCode() {
    ++FPos;  // '#'
    int base = 10;
    if (Peek() == '$') {
      base = 16;
      ++FPos;
    }
    const char* first = FText.data() + FPos;
    std::uint32_t code = 0;
    const auto [end, error] = std::from_chars(first, FText.data() + FText.size(), code, base);
    // A number too large for 32 bits shows in `error`, one merely above the last Unicode code in
    // the comparison.
    if (end == first || error != std::errc() || code > 0x10FFFF) Fail("bad character code");
    FPos += static_cast<std::size_t>(end - first);
    return code;
  }

  // Codes are Unicode; characters outside the basic plane come as UTF-16 surrogate pairs.
  void ParseCharacterCode(std::string& out) {
    std::uint32_t code = CharacterCode();
    if (code >= 0xDC00 && code <= 0xDFFF) Fail("unpaired surrogate character code");
    if (code >= 0xD800 && code <= 0xDBFF) {
      // CharacterCode steps over one character without looking at it, so the '#' has to be
      // confirmed first.
      if (Peek() != '#') Fail("unpaired surrogate character code");
      const std::uint32_t low = CharacterCode();
      if (low < 0xDC00 || low > 0xDFFF) Fail("unpaired surrogate character code");
      // Each half brings ten bits: #55357#56832 is D83D and DE00, so 0x10000 + (0x3D << 10) +
      // 0x200 = 0x1F600.
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    AppendUtf8(out, code);
  }

  std::vector<std::string> ParseSet() {
    ++FPos;
    std::vector<std::string> items;
    SkipBlanks();
    // The empty set is settled here because the loop demands a member each time round; for the
    // same reason a comma before the ']' is an error.
    if (Peek() == ']') {
      ++FPos;
      return items;
    }
    for (;;) {
      items.emplace_back(Word("a set member"));
      SkipBlanks();
      if (Peek() == ']') {
        ++FPos;
        return items;
      }
      if (Peek() != ',') Fail("expected ',' or ']' in set");
      ++FPos;
    }
  }

  std::vector<std::uint8_t> ParseBinary() {
    ++FPos;
    std::vector<std::uint8_t> bytes;
    // Two digits make a byte, so half the text is an upper bound and the vector never grows while
    // reading.
    bytes.reserve(FText.size() / 2);
    // The first digit of a pair, or -1 between pairs. It survives blanks, so a byte may be split
    // across lines.
    int high = -1;
    for (;;) {
      SkipBlanks();
      if (AtEnd()) Fail("binary data without '}'");
      const char c = FText[FPos++];
      if (c == '}') break;
      const int digit = HexDigit(c);
      if (digit < 0) Fail("bad hex digit in binary data");
      if (high < 0) {
        high = digit;
      } else {
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | digit));
        high = -1;
      }
    }
    if (high >= 0) Fail("odd number of hex digits in binary data");
    // The reservation was for the whole text; this asks for the surplus back.
    bytes.shrink_to_fit();
    return bytes;
  }

  std::vector<std::string> ParseStringList() {
    ++FPos;
    std::vector<std::string> items;
    for (;;) {
      SkipBlanks();
      if (AtEnd()) Fail("list without ')'");
      if (Peek() == ')') {
        ++FPos;
        return items;
      }
      if (Peek() != '\'' && Peek() != '#') Fail("expected a string or ')' in list");
      // Items have no separator but blanks: 'a' 'b' gives two items, while 'a' + 'b' gives one.
      items.push_back(ParseString());
    }
  }
};

}  // namespace

EFormDescriptionError::EFormDescriptionError(int line, const std::string& what)
    : std::runtime_error("line " + std::to_string(line) + ": " + what), FLineNumber(line) {}

const TProperty* TObjectDescription::Find(std::string_view name) const {
  // The match is exact, case included. The parser keeps repeated properties, and the first of them
  // is returned.
  for (const TProperty& property : Properties) {
    if (property.Name == name) return &property;
  }
  return nullptr;
}

// The tree holds its own copies, so the text need not outlive the call.
TObjectDescription ParseFormDescription(std::string_view text) {
  return TParser(text).ParseDocument();
}
