// Large bodies and answers of page calls cross the channel in parts.
//
// The engine carries a call's body and its answer as messages between its
// processes, in one line with the window's own traffic: a body of hundreds
// of MiB sent as one message holds the keys typed behind it until all of it
// has crossed. Sent in parts of a few MiB, each only once the one before
// has been taken, the wait behind any part stays short.
//
// An upload is a call whose body comes in parts: it takes its place in the
// command order when its first part arrives, and runs once, with the whole
// body, when its last part is in. A download is an answer held here while
// the page fetches its parts after the first. Both go when the page goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lib/command_request.h"
#include "lib/command_runner.h"

namespace quillet {

/// The size of every part but the last.
inline constexpr std::size_t kTransferPartBytes = 4u * 1024u * 1024u;
/// Request headers: the upload a body part belongs to, the download a part
/// is asked of, which part ("index/count") and that the caller takes an
/// answer in parts. Answer headers: the download and the part it starts.
inline constexpr const char* kUploadHeader = "x-quillet-upload";
inline constexpr const char* kDownloadHeader = "x-quillet-download";
inline constexpr const char* kPartHeader = "x-quillet-part";
inline constexpr const char* kAcceptPartsHeader = "x-quillet-accept-parts";

inline constexpr const char* kTransferBrokenText = "The request could not be read: its parts did not arrive in order.";

struct PartNumber {
  std::size_t index = 0;
  std::size_t count = 0;
};

/// "index/count" in plain decimal digits with index < count; nothing else.
std::optional<PartNumber> parse_part_number(std::string_view text);

/// How many parts `bytes` go in (at least one).
std::size_t part_count(std::size_t bytes);

/// A call whose body is arriving in parts.
struct Upload {
  /// The first part's call: its name and headers; the body comes at the end.
  CommandRequest call;
  CommandPlace place;
  RawBody bytes;
  std::size_t count = 0;
  /// Parts whose request has arrived, and parts whose bytes are in.
  std::size_t arrived = 0;
  std::size_t taken = 0;
};

/// An answer held for the page to fetch in parts.
struct Download {
  std::shared_ptr<const std::string> body;
  int status = 200;
  std::string type;
  std::size_t count = 0;
};

/// The uploads and downloads under way. Main context only, as the places
/// it holds are.
class PartTransfers {
 public:
  /// Part `part` of upload `id` has arrived (its bytes are still to be
  /// read). The first part starts the upload with `call` and `place`; any
  /// other part must be the next of a known upload. False when the part is
  /// out of turn: the upload is dropped and gives up its place.
  bool arrive(const std::string& id, PartNumber part, CommandRequest call, CommandPlace place);

  /// The bytes of part `part` of upload `id` are in. Answers the finished
  /// upload after its last part; nothing more to do when parts are still to
  /// come; an error sentence (the upload dropped) when the upload is gone,
  /// the part came out of turn or the body grew past `max_bytes`.
  struct Taken {
    std::optional<Upload> finished;
    std::optional<std::string> error;
  };
  Taken take(const std::string& id, PartNumber part, RawBody bytes, std::size_t max_bytes);

  /// Drops upload `id`; it gives up its place.
  void drop(const std::string& id);

  /// Holds `download` and answers the token the page asks for its parts by.
  std::string hold(Download download);

  /// Part `index` of download `token`: the answer and where the part lies in
  /// it. The download is let go once its last part has been asked for.
  struct Part {
    Download download;
    std::size_t offset = 0;
    std::size_t length = 0;
  };
  std::optional<Part> part(const std::string& token, std::size_t index);

  /// The page went away: every upload gives up its place, every held answer goes.
  void clear();

  std::size_t uploads() const { return uploads_.size(); }
  std::size_t downloads() const { return downloads_.size(); }

 private:
  std::map<std::string, Upload> uploads_;
  std::map<std::string, Download> downloads_;
  std::uint64_t next_token_ = 0;
};

}  // namespace quillet
