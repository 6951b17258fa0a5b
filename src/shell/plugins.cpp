// The shell's plug-in commands the interface calls: events, full screen,
// start links, dialogs, the link opener and restart. Arguments are checked
// like the application's commands: each named key must be of its type.
#include <gio/gio.h>

#include <memory>

#include "lib/glib_ptr.h"
#include "shell/shell.h"
#include "shell/updater_plugin.h"
#include "shell/window_state_tracker.h"

namespace quillet {
namespace {

using nlohmann::json;

// The arguments as a JSON object. When the request holds another kind of body, or JSON that is not
// an object, a shared empty object stands in, so callers can search it without checking and see
// each key as missing. The reference points into the request or at the static object, so it must
// not be kept longer than the request.
const json& args_of(const CommandRequest& r) {
  static const json empty = json::object();
  const json* j = std::get_if<json>(&r.args);
  return j && j->is_object() ? *j : empty;
}

// The part after the first colon: "dialog:open" gives "open". Without a colon find returns npos,
// and npos + 1 wraps to 0, so the whole key comes back.
std::string command_part(const std::string& key) { return key.substr(key.find(':') + 1); }

/// A required string argument, or an error sentence naming key and command.
std::optional<std::string> string_arg(const CommandRequest& r, const char* key, std::string& error) {
  // `error` is written only when nothing is returned. A key that is present but null counts as the
  // wrong type, not as missing, and gets the second sentence.
  const json& a = args_of(r);
  const std::string cmd = command_part(r.name);
  auto it = a.find(key);
  if (it == a.end()) {
    error = std::string("invalid args `") + key + "` for command `" + cmd + "`: command " + cmd +
            " missing required key " + key;
    return std::nullopt;
  }
  if (!it->is_string()) {
    error = std::string("invalid args `") + key + "` for command `" + cmd + "`: invalid type: " + it->type_name() +
            ", expected a string";
    return std::nullopt;
  }
  return it->get<std::string>();
}

// For arguments that may be left out: a value of the wrong type is treated as absent and never
// fails the command, unlike in string_arg.
std::string optional_string(const json& a, const char* key) {
  auto it = a.find(key);
  return it != a.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool optional_bool(const json& a, const char* key) {
  auto it = a.find(key);
  return it != a.end() && it->is_boolean() && it->get<bool>();
}

// --- dialogs ---------------------------------------------------------------

struct DialogJob {
  // One job belongs to one dialog. It travels as a raw pointer through the signal's user data, and
  // the response handler takes it back into a unique_ptr, so it is freed once the answer is given.
  Responder respond;
  std::vector<std::string> extensions;  // the save filters' extensions
  bool save = false;
  Shell* shell = nullptr;
  std::string path;  // the answer a replace question is about
};

// Adds the first filter extension unless the name already ends in one of them, in any letter case.
// With {"pdf"}, "/a/report.PDF" stays as it is, while "/a/v1.2" becomes "/a/v1.2.pdf" because "2"
// is not in the list.
std::string with_extension(std::string path, const std::vector<std::string>& extensions) {
  if (extensions.empty()) return path;
  const auto slash = path.rfind('/');
  // Only the last path component is searched for a dot, so a dot in a folder name, as in
  // "/a.b/report", is not taken for an extension.
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const auto dot = base.rfind('.');
  // A dot in first place marks a hidden file, not an extension: ".pdf" becomes ".pdf.pdf".
  if (dot != std::string::npos && dot > 0) {
    std::string ext = base.substr(dot + 1);
    for (auto& c : ext) c = static_cast<char>(g_ascii_tolower(c));
    for (const auto& e : extensions)
      if (g_ascii_strcasecmp(e.c_str(), ext.c_str()) == 0) return path;
  }
  return path + "." + extensions.front();
}

void on_replace_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<DialogJob> job(static_cast<DialogJob*>(data));
  gtk_widget_destroy(GTK_WIDGET(dialog));
  // Anything but the Replace button, such as Cancel, Escape or closing the question, answers null.
  job->respond(CommandAnswer::success(response == GTK_RESPONSE_ACCEPT ? json(job->path) : json(nullptr)));
}

/// The chooser confirmed replacing the name as typed; with the extension
/// added it may name another file that exists, which must not be
/// overwritten unasked. Asks as the chooser itself would, without a nested
/// main loop; declining answers as a cancelled dialog.
void ask_to_replace(std::unique_ptr<DialogJob> job) {
  // The file's name and the name of its folder, for the two sentences: "/home/u/a.pdf" gives
  // "a.pdf" and "u".
  GCharPtr base(g_path_get_basename(job->path.c_str()));
  GCharPtr dir(g_path_get_dirname(job->path.c_str()));
  GCharPtr folder(g_path_get_basename(dir.get()));
  GtkWidget* ask = gtk_message_dialog_new(
      job->shell ? job->shell->window : nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
      "A file named \u201c%s\u201d already exists.  Do you want to replace it?", base.get());
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(ask), "The file already exists in \u201c%s\u201d.  Replacing it will overwrite its contents.",
      folder.get());
  gtk_window_set_title(GTK_WINDOW(ask), "Replace File");
  gtk_dialog_add_buttons(GTK_DIALOG(ask), "_Cancel", GTK_RESPONSE_CANCEL, "_Replace", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(ask), GTK_RESPONSE_ACCEPT);
  // The handler owns the job from here on; `job` is empty after the release.
  g_signal_connect(ask, "response", G_CALLBACK(on_replace_response), job.release());
  gtk_widget_show_all(ask);
}

void on_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<DialogJob> job(static_cast<DialogJob*>(data));
  // Null stays the answer on cancel and when the chooser has no local path to give. Both count as
  // success, so the page tells a cancelled dialog by the null.
  json answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GCharPtr path(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
    if (path.get() && job->save) {
      std::string full = with_extension(path.get(), job->extensions);
      // The chooser has already asked about the name as typed, so a second question is due only
      // when the extension changed it: "report" turned into an existing "report.pdf" asks, a typed
      // "report.pdf" does not.
      if (full != path.get() && g_file_test(full.c_str(), G_FILE_TEST_EXISTS)) {
        job->path = std::move(full);
        g_object_unref(dialog);
        // No answer is sent on this path; on_replace_response sends it later. Falling through to
        // the respond below would answer the call twice.
        return ask_to_replace(std::move(job));
      }
      answer = std::move(full);
    } else if (path.get()) {
      answer = std::string(path.get());
    }
  }
  job->respond(CommandAnswer::success(answer));
  g_object_unref(dialog);
}

// Sets up the native chooser and returns at once; on_dialog_response answers when the user is
// done. The responder is copied into the job because the caller's reference is gone by then.
void show_dialog(Shell& shell, const CommandRequest& r, bool save, const Responder& respond) {
  const json& a = args_of(r);
  const bool directory = optional_bool(a, "directory");
  std::string title = optional_string(a, "title");
  if (title.empty()) title = save ? "Save" : (directory ? "Choose a folder" : "Open");
  const auto action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                           : (directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN);
  // A native chooser is not a widget that its parent window destroys: the reference made here is
  // ours, and on_dialog_response drops it.
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(title.c_str(), shell.window, action, save ? "_Save" : "_Open", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  auto* job = new DialogJob{respond, {}, save, &shell, {}};

  const std::string default_path = optional_string(a, "defaultPath");
  if (save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!default_path.empty()) {
      GCharPtr base(g_path_get_basename(default_path.c_str()));
      // An absolute path is split, so "/home/u/a.pdf" opens "/home/u" with "a.pdf" as the name. A
      // title such as "Act 1/2" is not absolute and must not lose the part before its slash.
      if (default_path.find('/') != std::string::npos && g_path_is_absolute(default_path.c_str())) {
        GCharPtr dir(g_path_get_dirname(default_path.c_str()));
        gtk_file_chooser_set_current_folder(chooser, dir.get());
        gtk_file_chooser_set_current_name(chooser, base.get());
      } else {
        // A bare name (a title may hold "/") goes to the name field as it is.
        gtk_file_chooser_set_current_name(chooser, default_path.c_str());
      }
    }
  } else if (!default_path.empty()) {
    // When opening, the default path is taken as the folder to start in, not as a file to select.
    gtk_file_chooser_set_current_folder(chooser, default_path.c_str());
  }
  gtk_file_chooser_set_select_multiple(chooser, FALSE);
  // Filters or entries of the wrong shape are skipped, and the dialog still opens.
  if (auto it = a.find("filters"); it != a.end() && it->is_array()) {
    for (const auto& f : *it) {
      if (!f.is_object()) continue;
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, optional_string(f, "name").c_str());
      if (auto ex = f.find("extensions"); ex != f.end() && ex->is_array()) {
        for (const auto& e : *ex) {
          if (!e.is_string()) continue;
          const std::string ext = e.get<std::string>();
          // Extensions of all filters go into one list in the order given, and with_extension
          // appends the first. Filters {png} and {jpg, jpeg} give "cover.png" for "cover" but
          // leave "cover.JPG" alone.
          job->extensions.push_back(ext);
          gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
        }
      }
      gtk_file_chooser_add_filter(chooser, filter);  // takes the floating ref
    }
  }
  g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), job);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// --- opener ------------------------------------------------------------------

// The system's default handler for an address, started directly (no shell
// ever sees the text) and without waiting on the main loop; `failed`
// makes the sentence from the launcher's error.
void launch_default(const std::string& uri, Responder respond, std::function<std::string(const char*)> failed) {
  // Carries both callbacks across the async launch. The C callback can capture nothing, so they
  // travel on the heap, and the callback frees them on success and failure alike.
  struct Launch {
    Responder respond;
    std::function<std::string(const char*)> failed;
  };
  g_app_info_launch_default_for_uri_async(
      uri.c_str(), nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Launch> launch(static_cast<Launch*>(data));
        GErrorGuard err;
        if (!g_app_info_launch_default_for_uri_finish(result, err.out())) {
          return launch->respond(CommandAnswer::failure(launch->failed(err.message())));
        }
        launch->respond(CommandAnswer::success(nullptr));
      },
      new Launch{std::move(respond), std::move(failed)});
}

void open_url(Shell& shell, const CommandRequest& r, const Responder& respond) {
  std::string error;
  auto url = string_arg(r, "url", error);
  if (!url) return respond(CommandAnswer::failure(error));
  // The scope is checked before anything is launched, so an address outside it never reaches the
  // system's handler.
  if (!url_in_scope(shell.open_url_scope, *url))
    return respond(CommandAnswer::failure("Not allowed to open url " + *url));
  // The address is captured by copy, since the sentence is made after this function has returned.
  launch_default(*url, respond, [url = *url](const char* why) { return "Could not open " + url + ": " + why; });
}

// Showing an item: it must exist; then the file manager is asked over the
// session bus to show it selected, and where none answers, the folder that
// holds it is opened. Every step is an async call, so a slow bus or disk
// never holds the window.
struct Reveal {
  std::string path;
  GObjectPtr<GFile> file;
  Responder respond;

  std::string failed(const char* why) const { return "Could not show " + path + ": " + why; }
};

void open_parent_folder(std::unique_ptr<Reveal> job) {
  // The root folder has no parent; for "/" the item itself is opened instead.
  GObjectPtr<GFile> parent(g_file_get_parent(job->file.get()), adopt);
  GCharPtr parent_uri(g_file_get_uri(parent ? parent.get() : job->file.get()));
  launch_default(parent_uri.get(), job->respond,
                 [path = job->path](const char* why) { return "Could not show " + path + ": " + why; });
}

void on_show_items(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Reveal> job(static_cast<Reveal*>(data));
  // The bus error is dropped on purpose: no file manager, a refusal and a timeout all lead to the
  // same fallback, opening the folder.
  GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
  if (reply) return job->respond(CommandAnswer::success(nullptr));
  open_parent_folder(std::move(job));
}

void on_session_bus(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Reveal> job(static_cast<Reveal*>(data));
  GObjectPtr<GDBusConnection> bus(g_bus_get_finish(result, nullptr), adopt);
  if (!bus) return open_parent_folder(std::move(job));
  GCharPtr uri(g_file_get_uri(job->file.get()));
  const gchar* uris[] = {uri.get(), nullptr};
  // With NO_AUTO_START the bus does not launch a file manager for this call, and after 3000 ms
  // without a reply it fails, so the fallback opens the folder. The variant copies the strings, so
  // `uri` may be freed when this function returns.
  g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, 3000, nullptr, on_show_items, job.release());
}

void on_item_info(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Reveal> job(static_cast<Reveal*>(data));
  GObjectPtr<GFileInfo> info(g_file_query_info_finish(G_FILE(source), result, nullptr), adopt);
  if (!info) return job->respond(CommandAnswer::failure(job->failed("it does not exist.")));
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_session_bus, job.release());
}

// The steps run as a chain: on_item_info, on_session_bus, on_show_items, with open_parent_folder
// as the way out of the last two. Each callback takes the job back into a unique_ptr first and
// either answers or releases it to the next step, so one answer is sent and an early return frees
// the job.
void reveal_item(const CommandRequest& r, const Responder& respond) {
  std::string error;
  auto path = string_arg(r, "path", error);
  if (!path) return respond(CommandAnswer::failure(error));
  auto job =
      std::make_unique<Reveal>(Reveal{*path, GObjectPtr<GFile>(g_file_new_for_path(path->c_str()), adopt), respond});
  // Fetched before the call because the order in which arguments are evaluated is not fixed:
  // job.release() could run first and leave `job` null when the file is read.
  GFile* file = job->file.get();
  g_file_query_info_async(file, G_FILE_ATTRIBUTE_STANDARD_TYPE, G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT, nullptr,
                          on_item_info, job.release());
}

}  // namespace

// True means the key was handled, even when the answer is a failure or comes later. After false,
// route_page_call sends the not-found answer itself, so a branch that responds must not return
// false.
bool run_plugin_command(Shell& shell, const CommandRequest& r, const Responder& respond) {
  static int next_listener = 0;
  const std::string& key = r.name;
  if (key == "event:listen") {
    std::string error;
    // Only the presence and type of the event name are checked. The page gets a fresh number,
    // starting at 1, that no earlier listener in this process was given.
    if (!string_arg(r, "event", error)) respond(CommandAnswer::failure(error));
    else respond(CommandAnswer::success(++next_listener));
  } else if (key == "event:unlisten") {
    respond(CommandAnswer::success(nullptr));
  } else if (key == "window:is_fullscreen") {
    // Answers false while no window state tracker exists.
    respond(CommandAnswer::success(shell.window_state && shell.window_state->is_fullscreen()));
  } else if (key == "window:set_fullscreen") {
    const json& a = args_of(r);
    auto it = a.find("fullscreen");
    if (it == a.end() || !it->is_boolean()) {
      respond(CommandAnswer::failure("invalid args `fullscreen` for command `set_fullscreen`: expected a boolean"));
    } else if (!shell.window) {
      // The weak pointer set in create_main_window makes this null once the window is destroyed.
      respond(CommandAnswer::failure("The window is closed."));
    } else {
      // GTK passes the wish on to the window manager, so the answer below means it was asked for,
      // not that the window has already changed.
      if (it->get<bool>()) gtk_window_fullscreen(shell.window);
      else gtk_window_unfullscreen(shell.window);
      respond(CommandAnswer::success(nullptr));
    }
  } else if (key == "deep-link:get_current") {
    // From now on on_open delivers new links to the page as they come, where before it stored them
    // as start links. The stored links are not cleared, so a second call gets them again.
    shell.links_taken = true;
    respond(CommandAnswer::success(shell.start_links.empty() ? json(nullptr) : json(shell.start_links)));
  } else if (key == "dialog:open") {
    show_dialog(shell, r, false, respond);
  } else if (key == "dialog:save") {
    show_dialog(shell, r, true, respond);
  } else if (key == "opener:open_url") {
    open_url(shell, r, respond);
  } else if (key == "opener:reveal_item_in_dir") {
    reveal_item(r, respond);
  } else if (key == "process:restart") {
    // The app ends as a quit does, after the page's pending saves; run() then starts it afresh.
    shell.restart_requested = true;
    // The answer goes out before the ending starts, while the page is still there to receive it.
    // run_shell reads the restart flag after the main loop has ended.
    respond(CommandAnswer::success(nullptr));
    end_after_pending_saves(shell, true);
  } else {
    // Keys not matched above are left to the updater's commands, whose result decides whether the
    // key counts as known.
    return run_updater_command(shell, r, respond);
  }
  return true;
}

}  // namespace quillet
