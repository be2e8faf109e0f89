// The place in the source a call comes from, taken at the call site through a
// default argument: `void log(..., SourcePosition where = SourcePosition::current())`.
// The same shape as std::source_location, built on the compiler builtins that GCC
// and Clang both provide, so it works with every compiler the project builds with
// (the standard library's own type needs a builtin older Clang releases lack).
#pragma once

namespace platform {

class SourcePosition {
 public:
  static constexpr SourcePosition current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE(),
                                          const char* function = __builtin_FUNCTION()) noexcept {
    return SourcePosition(file, line, function);
  }
  constexpr SourcePosition() noexcept = default;

  constexpr const char* file_name() const noexcept { return file_; }
  constexpr unsigned line() const noexcept { return line_; }
  constexpr const char* function_name() const noexcept { return function_; }

 private:
  constexpr SourcePosition(const char* file, unsigned line, const char* function) noexcept
      : file_(file), line_(line), function_(function) {}

  const char* file_ = "";
  unsigned line_ = 0;
  const char* function_ = "";
};

}  // namespace platform
