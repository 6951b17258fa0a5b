// Verifying an update package against the update-signing public key, in
// the minisign format: an Ed25519 signature over the file (algorithm "Ed")
// or over its BLAKE2b-512 digest ("ED", prehashed), tied to a key id, and a
// second, global signature over that signature and the trusted comment.
// Both signatures must hold and the key ids must match; nothing short of
// that lets a package be installed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillet {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

/// Reads a public key given as the key file's text, its Base64 key line
/// alone, or the Base64 of the whole file (the build setting's form).
/// Answers nothing when it is none of these.
std::optional<MinisignPublicKey> parse_minisign_public_key(std::string_view text);

/// Checks `signature` (the ".minisig" file's text, or its Base64) for
/// `data`. Answers nothing when it verifies, else the reason in a sentence.
std::optional<std::string> verify_minisign(std::span<const std::uint8_t> data, std::string_view signature,
                                           const MinisignPublicKey& key);

/// Base64 (standard alphabet, padding optional, line breaks ignored) to
/// bytes; nothing when the text holds anything else.
std::optional<std::string> decode_base64(std::string_view text);

}  // namespace quillet
