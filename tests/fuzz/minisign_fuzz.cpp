// The signature check an update must pass. A key made here signs one
// package; whatever signature text and package bytes arrive, the check
// passes only for that very package (an Ed25519 forgery is out of reach,
// so a pass for anything else is a hole in the parser), and a refusal is
// one of the checker's sentences. Key texts and Base64 are read too.
#include <sodium.h>

#include <array>
#include <vector>

#include "fuzz_support.h"
#include "updates/minisign.h"

using namespace quillet;

namespace {

constexpr std::string_view kPackage = "quillet 9.9.9 package bytes";

std::string base64(const void* bytes, std::size_t size) {
  std::vector<char> out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL));
  sodium_bin2base64(out.data(), out.size(), static_cast<const unsigned char*>(bytes), size,
                    sodium_base64_VARIANT_ORIGINAL);
  return out.data();
}

struct Signer {
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};
  MinisignPublicKey key;

  Signer() {
    if (sodium_init() < 0) std::abort();
    std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
    seed.fill(7);
    crypto_sign_seed_keypair(pk.data(), sk.data(), seed.data());
    key.key_id = {1, 2, 3, 4, 5, 6, 7, 8};
    std::copy(pk.begin(), pk.end(), key.key.begin());
    // The check is worth fuzzing only when a true signature passes it.
    FUZZ_CHECK(!verify_minisign(as_bytes(kPackage), signature_file(kPackage, false), key));
    FUZZ_CHECK(!verify_minisign(as_bytes(kPackage), signature_file(kPackage, true), key));
  }

  static std::span<const std::uint8_t> as_bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
  }

  std::string signature_file(std::string_view data, bool prehashed) const {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    const auto* msg = reinterpret_cast<const unsigned char*>(data.data());
    unsigned long long len = data.size();
    if (prehashed) {
      crypto_generichash(digest.data(), digest.size(), msg, len, nullptr, 0);
      msg = digest.data();
      len = digest.size();
    }
    std::string blob = prehashed ? "ED" : "Ed";
    blob.append(reinterpret_cast<const char*>(key.key_id.data()), 8);
    std::array<unsigned char, crypto_sign_BYTES> sig{};
    crypto_sign_detached(sig.data(), nullptr, msg, len, sk.data());
    blob.append(reinterpret_cast<const char*>(sig.data()), sig.size());
    const std::string comment = "timestamp:1700000000\tfile:quillet.tar.gz";
    std::vector<unsigned char> bound(sig.begin(), sig.end());
    bound.insert(bound.end(), comment.begin(), comment.end());
    std::array<unsigned char, crypto_sign_BYTES> global{};
    crypto_sign_detached(global.data(), nullptr, bound.data(), bound.size(), sk.data());
    return "untrusted comment: signature from quillet secret key\n" + base64(blob.data(), blob.size()) +
           "\ntrusted comment: " + comment + "\n" + base64(global.data(), global.size()) + "\n";
  }
};

const Signer& signer() {
  static const Signer s;
  return s;
}

bool is_refusal_sentence(const std::string& text) {
  return text == "The update's signature is not readable." ||
         text == "The update's signature uses an unknown algorithm." ||
         text == "The update was signed with a key this version does not trust." ||
         text == "The update's signature does not match the downloaded file." ||
         text == "The update's trusted comment does not match its signature.";
}

// A pass is only for the signed package, with its trusted comment as
// signed; a refusal is one of the checker's sentences.
void check_signature(const std::string& package, const std::string& signature) {
  const auto refused = verify_minisign(Signer::as_bytes(package), signature, signer().key);
  if (refused) {
    FUZZ_CHECK(is_refusal_sentence(*refused));
    return;
  }
  FUZZ_CHECK(package == kPackage);
  if (signature.rfind("untrusted comment:", 0) == 0) {
    std::string_view text = signature;
    for (int line = 0; line < 2; ++line) text.remove_prefix(std::min(text.size(), text.find('\n') + 1));
    std::string_view comment = text.substr(0, text.find('\n'));
    if (!comment.empty() && comment.back() == '\r') comment.remove_suffix(1);
    FUZZ_CHECK(comment == "trusted comment: timestamp:1700000000\tfile:quillet.tar.gz");
  }
}

}  // namespace

// The first byte picks what the rest is: a signature text for the package
// (or for the package with one byte changed), bytes written over a true
// signature file (so the runs reach the checks past the parsing), a public
// key text, or bytes for the Base64 round trip.
extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  if (size == 0) return 0;
  const Signer& s = signer();
  const std::string_view rest = fuzz::bytes_as_text(data + 1, size - 1);
  std::string package(kPackage);
  if (data[0] & 0x80) package[data[0] % package.size()] ^= 0x20;
  switch (data[0] % 4) {
    case 0: check_signature(package, std::string(rest)); break;
    case 1: {
      if (rest.size() < 2) return 0;
      std::string file = s.signature_file(kPackage, data[0] & 0x40);
      const std::size_t at =
          (static_cast<unsigned char>(rest[0]) << 8 | static_cast<unsigned char>(rest[1])) % file.size();
      const std::string_view patch = rest.substr(2);
      file.replace(at, std::min(patch.size(), file.size() - at), patch);
      check_signature(package, file);
      break;
    }
    case 2: {
      const auto key = parse_minisign_public_key(rest);
      if (key) {
        // A key read from any form reads the same from its own key line.
        std::string blob = "Ed";
        blob.append(reinterpret_cast<const char*>(key->key_id.data()), 8);
        blob.append(reinterpret_cast<const char*>(key->key.data()), 32);
        const auto again = parse_minisign_public_key(base64(blob.data(), blob.size()));
        FUZZ_CHECK(again && again->key_id == key->key_id && again->key == key->key);
      }
      break;
    }
    case 3: {
      const std::string text = base64(rest.data(), rest.size());
      FUZZ_CHECK(decode_base64(text) == std::string(rest));
      std::string broken;
      for (std::size_t i = 0; i < text.size(); ++i) broken += (i % 19 == 18 ? "\r\n" : "") + std::string(1, text[i]);
      FUZZ_CHECK(decode_base64(broken) == std::string(rest));
      break;
    }
    default: break;
  }
  return 0;
}
