#pragma once

#include <string>
#include <string_view>

namespace quillet {

/// The launcher name made from a notebook title: letters and digits (the
/// Unicode Alphabetic property, Nd, Nl, No), the blank, "#", "-" and "_"
/// stay; every other character becomes one "_"; blanks are trimmed at both
/// ends; "Notebook" when nothing is left. No length limit.
std::string launcher_name(std::string_view title);

}  // namespace quillet
