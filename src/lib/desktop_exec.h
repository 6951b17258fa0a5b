#pragma once

#include <string>

namespace quillet {

/// One argument of a desktop entry's Exec line, quoted so that a reader
/// gets `arg` back whatever it holds. Inside double quotes the quote, the
/// backtick, the dollar sign and the backslash are escaped; the value is
/// unescaped once as a string before the quotes are read, so each of those
/// backslashes is itself written twice. A "%" is doubled, as a single one
/// starts a field code.
std::string quote_exec_arg(const std::string& arg);

}  // namespace quillet
