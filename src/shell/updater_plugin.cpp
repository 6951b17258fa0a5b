// The updater plug-in over libsoup 3. Only https addresses are fetched,
// redirects included; the package is held in memory while it downloads and
// reaches the program's path only once its signature has verified. Progress
// goes to the page as "updater://download" events carrying the update's id.
#include "shell/updater_plugin.h"

#include <libsoup/soup.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "lib/glib_ptr.h"
#include "lib/request_body.h"
#include "updates/program_install.h"
#include "updates/update_feed.h"

namespace quillet {
namespace {

using nlohmann::json;

constexpr const char* kProgressEvent = "updater://download";
// The most that one read returns, and so the most that one "Progress" event reports.
constexpr gsize kChunk = 64 * 1024;
constexpr goffset kMaxFeedBytes = 1024 * 1024;
constexpr const char* kFeedTooLargeText = "The update feed is too large.";
// One GiB. A server need not declare a length, so on_chunk holds the bytes actually received
// against this.
constexpr std::size_t kMaxPackageBytes = 1024u * 1024u * 1024u;

// An entry is made by answer_feed when a check finds something newer, and leaves the map only
// after a successful install. A failed download or install therefore keeps it, and the page can
// try again with the same id.
struct PendingUpdate {
  OfferedUpdate offer;
  std::vector<std::uint8_t> package;  // set once downloaded and verified
  bool downloaded = false;
  // Set when a download or an install starts, and tested by both so that two jobs never work on
  // one entry. Each way a job can end has to clear it or erase the entry, or the id would refuse
  // all further work.
  bool busy = false;
};

// Main-thread state: the updates the page holds handles for.
std::map<int, PendingUpdate>& pending_updates() {
  static std::map<int, PendingUpdate> updates;
  return updates;
}

struct Settings {
  std::string feed_url;
  std::string pubkey;
  std::string ca_file;
};

Settings settings_of(const Shell& shell) {
  // Just the first configured endpoint is used; the others are not tried when it fails.
  Settings s{shell.config->updater.endpoints.empty() ? "" : shell.config->updater.endpoints.front(),
             shell.config->updater.pubkey, ""};
  if (auto o = updater_test_overrides()) {
    // Overrides apply field by field: an empty feed address or key keeps the built-in value, while
    // the authority file is taken as it is.
    if (!o->feed_url.empty()) s.feed_url = o->feed_url;
    if (!o->pubkey.empty()) s.pubkey = o->pubkey;
    s.ca_file = o->ca_file;
  }
  return s;
}

/// One session for the run: system trust, or the test's own authority.
SoupSession* session_for(const Settings& settings) {
  // Built on the first call, so the settings of that call decide the TLS database. Later calls get
  // the same session whatever settings they pass.
  static SoupSession* session = [&] {
    // The value is read through varargs, so it must be unsigned like the property itself; the unit
    // is seconds.
    SoupSession* s = soup_session_new_with_options("timeout", 60u, "user-agent", "Vellora-Quillet-Updater", nullptr);
    if (!settings.ca_file.empty()) {
      GErrorGuard err;
      GTlsDatabase* db = g_tls_file_database_new(settings.ca_file.c_str(), err.out());
      if (db) {
        g_object_set(s, "tls-database", db, nullptr);
        // The session took its own reference when the property was set, so this one is given back.
        g_object_unref(db);
      } else {
        g_warning("test certificate authority not loaded: %s", err.message());
      }
    }
    return s;
  }();
  return session;
}

/// A redirect away from https ends the request before anything is read.
void on_restarted(SoupMessage* msg, gpointer cancellable) {
  // By the time "restarted" fires the message carries the new address, so this tests the
  // redirect's target and not the address first asked for.
  GUri* uri = soup_message_get_uri(msg);
  const char* scheme = uri ? g_uri_get_scheme(uri) : nullptr;
  if (!scheme || g_ascii_strcasecmp(scheme, "https") != 0) g_cancellable_cancel(G_CANCELLABLE(cancellable));
}

// What a request needs for as long as it runs. The cancellable given to the send must be this one,
// because on_restarted cancels it to stop a redirect.
struct Request {
  GObjectPtr<SoupMessage> msg;
  GObjectPtr<GCancellable> cancellable;
};

// Shared by the feed and the package, so both get the https test and the redirect guard. It only
// prepares the message; the caller sends it. On nullopt, `error` holds the sentence for the page.
std::optional<Request> start_request(const std::string& url, std::string& error) {
  if (!is_https_url(url)) {
    error = "The update address " + url + " is not a secure (https) address.";
    return std::nullopt;
  }
  SoupMessage* msg = soup_message_new("GET", url.c_str());
  if (!msg) {
    error = "The update address " + url + " is not valid.";
    return std::nullopt;
  }
  Request r{GObjectPtr<SoupMessage>(msg, adopt), GObjectPtr<GCancellable>(g_cancellable_new(), adopt)};
  // Connected before the message is sent, so that the first redirect is seen too. The connection
  // is tied to the cancellable's life, so the handler is never called with one that is gone.
  g_signal_connect_object(msg, "restarted", G_CALLBACK(on_restarted), r.cancellable.get(), G_CONNECT_DEFAULT);
  return r;
}

// A transport error goes first, since the status means little without a complete answer. Otherwise
// the status is reported, such as "404 Not Found"; the reason phrase may be null and is then left
// out.
std::string http_failure(SoupMessage* msg, const GError* err) {
  if (err) return std::string("The update service could not be reached: ") + err->message;
  return "The update service answered " + std::to_string(soup_message_get_status(msg)) + " " +
         (soup_message_get_reason_phrase(msg) ? soup_message_get_reason_phrase(msg) : "");
}

json handle_json(int id, const OfferedUpdate& u, const std::string& running) {
  return json{{"id", id},           {"version", u.version}, {"currentVersion", running},
              {"date", u.pub_date}, {"body", u.notes},      {"rawJson", u.feed}};
}

// --- check ------------------------------------------------------------------

struct CheckJob {
  Shell* shell;
  Responder respond;
  Request request;
};

// Turns a finished read into one of three answers: a failure with its sentence, success with null
// when nothing is newer, or success with a handle whose id the later commands pass back as "rid".
void answer_feed(std::unique_ptr<CheckJob> job, BodyRead read) {
  if (read.error) return job->respond(CommandAnswer::failure(*read.error));
  const std::string text(read.bytes.begin(), read.bytes.end());
  const std::string& running = job->shell->config->version;
  FeedReading reading = read_update_feed(text, running, update_platform_key());
  if (auto* failed = std::get_if<std::string>(&reading)) return job->respond(CommandAnswer::failure(*failed));
  if (std::holds_alternative<NothingNewer>(reading)) return job->respond(CommandAnswer::success(nullptr));
  // Ids start at 1 and are not reused during the run, so an old handle cannot come to mean a newer
  // offer.
  static int next_id = 0;
  const int id = ++next_id;
  auto& offer = std::get<OfferedUpdate>(reading);
  // Built before the offer is moved into the map, because the move may leave its strings empty.
  const json answer = handle_json(id, offer, running);
  pending_updates()[id].offer = std::move(offer);
  job->respond(CommandAnswer::success(answer));
}

// The feed is read no further than its limit: a server that sends more
// (or never stops) costs a megabyte, not the memory it could fill.
void on_feed_response(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes back the job that check released, so each early return below frees it.
  std::unique_ptr<CheckJob> job(static_cast<CheckJob*>(data));
  GErrorGuard err;
  GObjectPtr<GInputStream> stream(soup_session_send_finish(SOUP_SESSION(source), result, err.out()), adopt);
  SoupMessage* msg = job->request.msg.get();
  // A null stream means the send failed, and `err` says why. An HTTP error such as 500 still
  // yields a stream, so the status needs its own test.
  if (!stream || !SOUP_STATUS_IS_SUCCESSFUL(soup_message_get_status(msg)))
    return job->respond(CommandAnswer::failure(http_failure(msg, err.get())));
  SoupMessageHeaders* headers = soup_message_get_response_headers(msg);
  // A declared length over the limit is refused before reading. A chunked answer declares none and
  // is held to the same limit by the read below.
  if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
      soup_message_headers_get_content_length(headers) > kMaxFeedBytes)
    return job->respond(CommandAnswer::failure(kFeedTooLargeText));
  // A std::function must be copyable and a unique_ptr is not, so the job crosses as a raw pointer.
  // The callback takes ownership again and must run just once.
  CheckJob* held = job.release();
  read_body_async(
      stream.get(), static_cast<std::size_t>(kMaxFeedBytes),
      [held](BodyRead read) { answer_feed(std::unique_ptr<CheckJob>(held), std::move(read)); },
      BodySentences{kFeedTooLargeText, "The update service could not be reached: "});
}

void check(Shell& shell, const Responder& respond) {
  // A copy the user cannot replace (installed for the whole system) is
  // never offered an update it could not install.
  if (!can_replace_program(running_program_path())) return respond(CommandAnswer::failure(kSystemManagedUpdateText));
  const Settings settings = settings_of(shell);
  std::string error;
  auto request = start_request(settings.feed_url, error);
  if (!request) return respond(CommandAnswer::failure(error));
  // Owned by on_feed_response from the send onwards.
  auto* job = new CheckJob{&shell, respond, std::move(*request)};
  soup_session_send_async(session_for(settings), job->request.msg.get(), G_PRIORITY_DEFAULT,
                          job->request.cancellable.get(), on_feed_response, job);
}

// --- download and install -------------------------------------------------------

struct DownloadJob {
  Shell* shell;
  int id;
  bool install;
  Responder respond;
  Request request;
  GObjectPtr<GInputStream> stream;
  std::vector<std::uint8_t> bytes;
  // Stays -1 when the server declares no length; the check for a short download is then skipped.
  goffset total = -1;
};

void progress(Shell& shell, int id, const char* event, json data) {
  emit_event(shell, kProgressEvent, json{{"id", id}, {"event", event}, {"data", std::move(data)}});
}

// --- verifying and installing, off the main loop --------------------------------

/// Hashing and checking a large package and writing it to the disk take
/// time; a worker thread does it so the window keeps drawing.
struct PackageWork {
  std::vector<std::uint8_t> bytes;
  std::string signature;
  MinisignPublicKey key;
  bool write = false;  // install over the program, or only verify
  std::optional<std::string> failure;
  std::function<void(PackageWork&)> done;  // on the main loop
};

// Runs on the worker thread, so it may use only what the work carries, never the pending updates
// or the shell.
void package_work_thread(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* w = static_cast<PackageWork*>(data);
  w->failure = w->write ? install_program_update(running_program_path(), w->bytes, w->signature, w->key)
                        : verify_minisign(w->bytes, w->signature, w->key);
  // The boolean only marks the task as ended; the outcome is in `failure`, which is why the
  // callback ignores the task's result.
  g_task_return_boolean(task, TRUE);
}

// GTask calls this back in the main context of the thread that made the task, so `done` may touch
// the pending updates. The work is freed once `done` returns, which is why `done` may move the
// bytes out of it.
void on_package_work_done(GObject*, GAsyncResult*, gpointer data) {
  std::unique_ptr<PackageWork> w(static_cast<PackageWork*>(data));
  w->done(*w);
}

void run_package_work(std::unique_ptr<PackageWork> work) {
  PackageWork* w = work.release();
  GTask* task = g_task_new(nullptr, nullptr, on_package_work_done, w);
  g_task_set_task_data(task, w, nullptr);  // freed by on_package_work_done
  g_task_run_in_thread(task, package_work_thread);
  // The running task holds its own reference until the callback has been called.
  g_object_unref(task);
}

std::optional<MinisignPublicKey> build_key(const Shell& shell) {
  return parse_minisign_public_key(settings_of(shell).pubkey);
}

constexpr const char* kUnreadableKeyText = "The update-signing key of this build is not readable.";

// Each download ends here, whether it failed or not. A `failure` clears `busy` and is answered at
// once; without one the bytes go to the worker, and the answer waits for its result.
void finish_download(std::unique_ptr<DownloadJob> job, std::optional<std::string> failure) {
  auto& updates = pending_updates();
  auto it = updates.find(job->id);
  if (it == updates.end()) return job->respond(CommandAnswer::failure("The update is no longer available."));
  if (failure) {
    it->second.busy = false;
    return job->respond(CommandAnswer::failure(*failure));
  }
  // Says that the bytes have arrived, not that they are verified: the command can still fail after
  // this event.
  progress(*job->shell, job->id, "Finished", nullptr);
  const auto key = build_key(*job->shell);
  if (!key) {
    it->second.busy = false;
    return job->respond(CommandAnswer::failure(kUnreadableKeyText));
  }
  auto work = std::make_unique<PackageWork>();
  work->bytes = std::move(job->bytes);
  work->signature = it->second.offer.signature;
  work->key = *key;
  // Verified when it arrives, so that a later install has only checked
  // bytes to write; or verified and installed in one go.
  work->write = job->install;
  // Copied out because the job is gone by the time `done` runs.
  const int id = job->id;
  work->done = [id, respond = job->respond](PackageWork& w) {
    auto& all = pending_updates();
    auto found = all.find(id);
    // Cleared before the result is looked at, so a package that fails verification can be
    // downloaded again.
    if (found != all.end()) found->second.busy = false;
    if (w.failure) return respond(CommandAnswer::failure(*w.failure));
    if (found != all.end()) {
      if (w.write) {
        all.erase(found);
      } else {
        // Kept only after verification succeeded, which makes `downloaded` the condition that
        // install relies on.
        found->second.package = std::move(w.bytes);
        found->second.downloaded = true;
      }
    }
    respond(CommandAnswer::success(nullptr));
  };
  run_package_work(std::move(work));
}

void on_chunk(GObject* source, GAsyncResult* result, gpointer data);

void read_next(std::unique_ptr<DownloadJob> job) {
  // Both pointers are fetched first: job.release() empties `job`, and the order in which call
  // arguments are evaluated is not fixed.
  GInputStream* stream = job->stream.get();
  GCancellable* cancellable = job->request.cancellable.get();
  g_input_stream_read_bytes_async(stream, kChunk, G_PRIORITY_DEFAULT, cancellable, on_chunk, job.release());
}

void on_chunk(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<DownloadJob> job(static_cast<DownloadJob*>(data));
  GErrorGuard err;
  GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, err.out());
  if (!chunk) return finish_download(std::move(job), std::string("The download stopped: ") + err.message());
  gsize size = 0;
  const auto* p = static_cast<const std::uint8_t*>(g_bytes_get_data(chunk, &size));
  // An empty chunk is the end of the stream, while a null one is an error. With a declared length
  // of 1000 and 900 bytes received, the download is reported as incomplete here and not left to
  // fail as a bad signature.
  if (size == 0) {
    g_bytes_unref(chunk);
    if (job->total >= 0 && static_cast<goffset>(job->bytes.size()) != job->total)
      return finish_download(std::move(job), std::string("The download ended before the whole update arrived."));
    return finish_download(std::move(job), std::nullopt);
  }
  job->bytes.insert(job->bytes.end(), p, p + size);
  g_bytes_unref(chunk);
  // Tested after appending, so the buffer can pass the limit by at most one chunk before the
  // download is given up.
  if (job->bytes.size() > kMaxPackageBytes)
    return finish_download(std::move(job), std::string("The update is larger than any this app installs."));
  progress(*job->shell, job->id, "Progress", json{{"chunkLength", size}});
  read_next(std::move(job));
}

void on_package_response(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<DownloadJob> job(static_cast<DownloadJob*>(data));
  GErrorGuard err;
  GInputStream* stream = soup_session_send_finish(SOUP_SESSION(source), result, err.out());
  SoupMessage* msg = job->request.msg.get();
  if (!stream || !SOUP_STATUS_IS_SUCCESSFUL(soup_message_get_status(msg))) {
    if (stream) g_object_unref(stream);
    // Read before the call below, whose first argument moves the job away. on_restarted is what
    // cancels this object, so a cancelled one means a refused redirect.
    const bool redirected = g_cancellable_is_cancelled(job->request.cancellable.get());
    return finish_download(std::move(job), redirected ? "The update was redirected to an address that is not secure."
                                                      : http_failure(msg, err.get()));
  }
  job->stream = GObjectPtr<GInputStream>(stream, adopt);
  SoupMessageHeaders* headers = soup_message_get_response_headers(msg);
  if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH)
    job->total = soup_message_headers_get_content_length(headers);
  progress(*job->shell, job->id, "Started",
           json{{"contentLength", job->total >= 0 ? json(job->total) : json(nullptr)}});
  read_next(std::move(job));
}

// Gives no value unless the arguments are a JSON object with an integer "rid"; a string "3" or the
// number 3.0 is refused.
std::optional<int> id_arg(const CommandRequest& r) {
  const json* a = std::get_if<json>(&r.args);
  if (!a || !a->is_object()) return std::nullopt;
  auto it = a->find("rid");
  if (it == a->end() || !it->is_number_integer()) return std::nullopt;
  return it->get<int>();
}

void download(Shell& shell, const CommandRequest& r, bool and_install, const Responder& respond) {
  const auto id = id_arg(r);
  if (!id) return respond(CommandAnswer::failure("invalid args `rid` for command `download`: expected an update id"));
  auto it = pending_updates().find(*id);
  if (it == pending_updates().end()) return respond(CommandAnswer::failure("The update is no longer available."));
  if (it->second.busy) return respond(CommandAnswer::failure("This update is already being downloaded."));
  const Settings settings = settings_of(shell);
  std::string error;
  auto request = start_request(it->second.offer.url, error);
  if (!request) return respond(CommandAnswer::failure(error));
  // Set only once the request could be prepared, so a refused address does not leave the entry
  // blocked. From here on finish_download or its `done` clears it.
  it->second.busy = true;
  auto* job = new DownloadJob{&shell, *id, and_install, respond, std::move(*request), {}, {}, -1};
  soup_session_send_async(session_for(settings), job->request.msg.get(), G_PRIORITY_DEFAULT,
                          job->request.cancellable.get(), on_package_response, job);
}

// Installs a package that an earlier download stored. The signature and key go along again, so the
// write does not rest on the stored flag alone.
void install(Shell& shell, const CommandRequest& r, const Responder& respond) {
  const auto id = id_arg(r);
  if (!id) return respond(CommandAnswer::failure("invalid args `rid` for command `install`: expected an update id"));
  auto it = pending_updates().find(*id);
  if (it == pending_updates().end() || !it->second.downloaded)
    return respond(CommandAnswer::failure("The update has not been downloaded."));
  if (it->second.busy) return respond(CommandAnswer::failure("This update is already being installed."));
  const auto key = build_key(shell);
  if (!key) return respond(CommandAnswer::failure(kUnreadableKeyText));
  it->second.busy = true;
  auto work = std::make_unique<PackageWork>();
  // Copied, not moved, so that a failed install leaves the package in place for another try
  // without a new download.
  work->bytes = it->second.package;
  work->signature = it->second.offer.signature;
  work->key = *key;
  work->write = true;
  work->done = [id = *id, respond](PackageWork& w) {
    auto& all = pending_updates();
    auto found = all.find(id);
    if (found != all.end()) {
      if (w.failure) found->second.busy = false;
      else all.erase(found);
    }
    respond(w.failure ? CommandAnswer::failure(*w.failure) : CommandAnswer::success(nullptr));
  };
  run_package_work(std::move(work));
}

}  // namespace

// Returning true means that the command was recognized, not that it succeeded; the outcome comes
// through `respond`, often after this has returned.
bool run_updater_command(Shell& shell, const CommandRequest& r, const Responder& respond) {
  const std::string& key = r.name;
  if (key == "updater:check") check(shell, respond);
  else if (key == "updater:download") download(shell, r, false, respond);
  else if (key == "updater:download_and_install") download(shell, r, true, respond);
  else if (key == "updater:install") install(shell, r, respond);
  else return false;
  return true;
}

}  // namespace quillet
