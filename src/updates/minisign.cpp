/*
 * Reads minisign public keys and signatures and checks a package against them with libsodium. Keys
 * and signatures arrive as plain text or as Base64 of that text, are brought to one form, split
 * into lines and decoded into fixed-size records. Verification then checks two signatures in turn:
 * one over the data, and one that ties the trusted comment to the first. Failures come back as
 * sentences for the user, and no value means that everything matched.
 */
#include "updates/minisign.h"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace quillet {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

bool ensure_sodium() {
  // sodium_init returns 1 when it has already run, so only a negative value is a failure. The
  // static makes the first call thread-safe, which matters because verification runs on a worker
  // thread.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// The views point into `text`, which must outlive them. A final newline adds no empty line:
// "a\nb\n" gives two lines. A trailing carriage return is dropped, so files with Windows line ends
// read the same.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

/// The file's text: as given when it starts with its comment line, else the
/// decoded Base64 (the form a feed or a build setting carries it in).
std::optional<std::string> file_text(std::string_view given) {
  // The two forms cannot be confused, since the colon in the prefix is not a Base64 character.
  if (starts_with(given, kUntrusted)) return std::string(given);
  auto decoded = decode_base64(given);
  if (decoded && starts_with(*decoded, kUntrusted)) return decoded;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> decode_base64(std::string_view text) {
  std::string clean;
  for (char c : text)
    if (c != '\n' && c != '\r' && c != ' ' && c != '\t') clean.push_back(c);
  if (!ensure_sodium()) return std::nullopt;
  // Room for the whole groups plus a partial one: 56 characters give 45 bytes of space for 42
  // decoded ones.
  std::vector<unsigned char> out(clean.size() / 4 * 3 + 3);
  size_t len = 0;
  // libsodium's variants either demand padding or refuse it, so the last character decides which
  // one is asked for.
  const bool padded = !clean.empty() && clean.back() == '=';
  if (sodium_base642bin(out.data(), out.size(), clean.data(), clean.size(), nullptr, &len, nullptr,
                        padded ? sodium_base64_VARIANT_ORIGINAL : sodium_base64_VARIANT_ORIGINAL_NO_PADDING) != 0)
    return std::nullopt;
  return std::string(reinterpret_cast<const char*>(out.data()), len);
}

std::optional<MinisignPublicKey> parse_minisign_public_key(std::string_view text) {
  std::string key_line;
  if (auto file = file_text(text)) {
    const auto lines = lines_of(*file);
    if (lines.size() < 2) return std::nullopt;
    key_line = std::string(lines[1]);
  } else {
    // Without a comment line, the text is taken to be the bare key line itself.
    key_line = std::string(text);
  }
  const auto raw = decode_base64(key_line);
  // 42 bytes: a 2-byte algorithm, an 8-byte key id and a 32-byte Ed25519 key, hence the offsets 2
  // and 10 below.
  if (!raw || raw->size() != 42 || raw->compare(0, 2, "Ed") != 0) return std::nullopt;
  MinisignPublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

std::optional<std::string> verify_minisign(std::span<const std::uint8_t> data, std::string_view signature,
                                           const MinisignPublicKey& key) {
  if (!ensure_sodium()) return "The signature checker could not start.";
  const auto file = file_text(signature);
  if (!file) return "The update's signature is not readable.";
  const auto lines = lines_of(*file);
  if (lines.size() < 4 || !starts_with(lines[2], kTrusted)) return "The update's signature is not readable.";

  const auto sig = decode_base64(lines[1]);
  // 74 bytes: a 2-byte algorithm, an 8-byte key id and a 64-byte signature.
  if (!sig || sig->size() != 74) return "The update's signature is not readable.";
  const std::string algorithm = sig->substr(0, 2);
  if (algorithm != "Ed" && algorithm != "ED") return "The update's signature uses an unknown algorithm.";
  // Compared before any cryptography, so that a package signed with another key gets its own
  // message.
  if (std::memcmp(sig->data() + 2, key.key_id.data(), 8) != 0)
    return "The update was signed with a key this version does not trust.";
  const auto* sig_bytes = reinterpret_cast<const unsigned char*>(sig->data() + 10);

  std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
  const unsigned char* signed_data = data.data();
  unsigned long long signed_len = data.size();
  // "ED" signs the 64-byte BLAKE2b hash of the data, while "Ed" signs the data itself.
  if (algorithm == "ED") {
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    signed_data = digest.data();
    signed_len = digest.size();
  }
  if (crypto_sign_verify_detached(sig_bytes, signed_data, signed_len, key.key.data()) != 0)
    return "The update's signature does not match the downloaded file.";

  // The trusted comment is bound to the signature by the global one.
  const std::string_view comment = lines[2].substr(kTrusted.size());
  const auto global = decode_base64(lines[3]);
  if (!global || global->size() != crypto_sign_BYTES) return "The update's signature is not readable.";
  // The global signature covers the 64 signature bytes followed by the comment without its prefix,
  // so a 20-character comment makes 84 bytes.
  std::vector<unsigned char> bound(sig_bytes, sig_bytes + crypto_sign_BYTES);
  bound.insert(bound.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()), bound.data(), bound.size(),
                                  key.key.data()) != 0)
    return "The update's trusted comment does not match its signature.";
  return std::nullopt;
}

}  // namespace quillet
