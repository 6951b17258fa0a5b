/*
 * Keeps the state of transfers split into parts: uploads gathered until whole, and downloads
 * handed out slice by slice. An upload part goes through arrive and then take, which count
 * separately, so a later part may arrive before an earlier one's bytes are in. A part out of turn
 * drops the whole upload, leaving nothing to resume. Downloads go in through hold and out through
 * part.
 */
#include "lib/part_transfer.h"

#include <algorithm>
#include <charconv>

#include "lib/request_body.h"

namespace quillet {
namespace {

// At most nine digits, so a count times the part size fits a 64-bit size. from_chars must also use
// up the whole text, which refuses signs, spaces and trailing characters.
std::optional<std::size_t> digits(std::string_view text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<PartNumber> parse_part_number(std::string_view text) {
  const auto slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const auto index = digits(text.substr(0, slash));
  const auto count = digits(text.substr(slash + 1));
  if (!index || !count || *index >= *count) return std::nullopt;
  return PartNumber{*index, *count};
}

// Rounds up: 4194304 bytes make one part, 4194305 make two, and an empty body still makes one.
std::size_t part_count(std::size_t bytes) {
  return std::max<std::size_t>(1, (bytes + kTransferPartBytes - 1) / kTransferPartBytes);
}

bool PartTransfers::arrive(const std::string& id, PartNumber part, CommandRequest call, CommandPlace place) {
  if (part.index == 0) {
    if (uploads_.count(id) != 0) {
      drop(id);
      return false;
    }
    Upload upload;
    upload.call = std::move(call);
    upload.place = std::move(place);
    upload.count = part.count;
    upload.arrived = 1;
    uploads_.emplace(id, std::move(upload));
    return true;
  }
  const auto it = uploads_.find(id);
  if (it == uploads_.end()) return false;
  if (part.count != it->second.count || part.index != it->second.arrived) {
    drop(id);
    return false;
  }
  it->second.arrived += 1;
  return true;
}

PartTransfers::Taken PartTransfers::take(const std::string& id, PartNumber part, RawBody bytes, std::size_t max_bytes) {
  const auto it = uploads_.find(id);
  if (it == uploads_.end()) return {std::nullopt, kTransferBrokenText};
  Upload& upload = it->second;
  if (part.count != upload.count || part.index != upload.taken) {
    drop(id);
    return {std::nullopt, kTransferBrokenText};
  }
  // Subtracting what is held from the limit, instead of adding sizes, avoids overflow; the min
  // keeps the difference from wrapping below zero.
  if (bytes.size() > max_bytes - std::min(max_bytes, upload.bytes.size())) {
    drop(id);
    return {std::nullopt, kBodyTooLargeText};
  }
  if (upload.bytes.empty()) {
    // The first part's own buffer, kept with room for the whole body: no
    // copy of what came already each time the body grows.
    upload.bytes = std::move(bytes);
    upload.bytes.reserve(std::min(max_bytes, upload.count * kTransferPartBytes));
  } else {
    upload.bytes.insert(upload.bytes.end(), bytes.begin(), bytes.end());
  }
  upload.taken += 1;
  if (upload.taken < upload.count) return {};
  // Moved out before the erase, which destroys the entry that `upload` refers to.
  Upload finished = std::move(upload);
  uploads_.erase(it);
  return {std::move(finished), std::nullopt};
}

void PartTransfers::drop(const std::string& id) { uploads_.erase(id); }

std::string PartTransfers::hold(Download download) {
  std::string token = "d" + std::to_string(++next_token_);
  downloads_.emplace(token, std::move(download));
  return token;
}

std::optional<PartTransfers::Part> PartTransfers::part(const std::string& token, std::size_t index) {
  const auto it = downloads_.find(token);
  if (it == downloads_.end() || index >= it->second.count) return std::nullopt;
  const std::size_t size = it->second.body->size();
  const std::size_t offset = std::min(size, index * kTransferPartBytes);
  // For 9 MiB in three parts, index 2 gives offset 8 MiB and length 1 MiB. The copied Download
  // shares ownership of the body, so the part stays readable after the erase below.
  Part part{it->second, offset, std::min(kTransferPartBytes, size - offset)};
  if (index + 1 == it->second.count) downloads_.erase(it);
  return part;
}

void PartTransfers::clear() {
  uploads_.clear();
  downloads_.clear();
}

}  // namespace quillet
