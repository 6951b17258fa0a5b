#pragma once

#include <string_view>

namespace quillet {

/// True when the bytes are well-formed UTF-8 (no overlong forms, no
/// surrogates, nothing above U+10FFFF). NUL bytes are allowed.
bool is_utf8(std::string_view bytes);

}  // namespace quillet
