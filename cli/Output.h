#pragma once
// Text on its way to standard output or standard error, gathered and written in one go when
// flushed; a failed write is remembered, so a full disk or closed pipe cannot pass for success.

#include <string>
#include <string_view>
#include <type_traits>

#include "Platform.h"

class TOutput {
 public:
  explicit TOutput(TStream stream) : FStream(stream) {}
  TOutput(const TOutput&) = delete;
  TOutput& operator=(const TOutput&) = delete;
  ~TOutput() { Flush(); }

  TOutput& operator<<(std::string_view text) {
    FText += text;
    return *this;
  }
  TOutput& operator<<(char c) {
    FText += c;
    return *this;
  }
  template <typename TNumber>
  requires std::is_integral_v<TNumber> TOutput& operator<<(TNumber value) {
    FText += std::to_string(value);
    return *this;
  }

  // True while everything so far has reached the stream.
  bool Flush() {
    if (!FText.empty()) {
      FFailed |= !WriteStream(FStream, FText);
      FText.clear();
    }
    return !FFailed;
  }

 private:
  TStream FStream;
  std::string FText;
  bool FFailed = false;
};
