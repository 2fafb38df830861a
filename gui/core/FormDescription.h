#pragma once
// Reader for the text form description a form is built from: nested
//
//   object Form1: TForm1
//     Caption = 'KVZ:RD v1.0'
//     BorderIcons = [biSystemMenu, biMinimize]
//     Font.Height = -11
//     object Image1: TImage
//       Picture.Data = {FFD8FFE0...}
//     end
//   end
//
// Values are integers (optionally negative), 'quoted strings' (with '' for a quote, #nn
// character codes and + continuation across lines), identifiers (True, clBtnFace, bsSingle),
// [sets] of identifiers, {hex binary} spanning lines, and ( 'string' 'list' ) items.
// Toolkit-free: ReadFormModel (FormModel.h) checks the tree and turns it into the form model
// a GUI backend realises.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class EFormDescriptionError : public std::runtime_error {
 public:
  EFormDescriptionError(int line, const std::string& what);  // text names the line
  int Line() const noexcept { return FLineNumber; }

 private:
  int FLineNumber;
};

struct TPropertyValue {
  enum class TKind { Integer, String, Identifier, Set, Binary, StringList };
  TKind Kind = TKind::Integer;
  std::int64_t Integer = 0;
  std::string Text;                 // String or Identifier
  std::vector<std::string> Items;   // Set members or StringList items
  std::vector<std::uint8_t> Bytes;  // Binary
};

struct TProperty {
  std::string Name;  // may be dotted: "Font.Height"
  TPropertyValue Value;
  int Line = 0;
};

struct TObjectDescription {
  std::string Name;       // "Button1"
  std::string ClassName;  // "TButton"
  int Line = 0;
  std::vector<TProperty> Properties;  // in file order
  std::vector<TObjectDescription> Children;

  // The property of that name, or nullptr.
  const TProperty* Find(std::string_view name) const;
};

// Parses a whole description (one top-level object). Throws EFormDescriptionError for
// malformed text, naming the line.
TObjectDescription ParseFormDescription(std::string_view text);
