/*
 * Shows a native file chooser and answers the page once the user has finished with it.
 * open_file_dialog sets up the chooser, hands the reply to a heap-allocated PendingDialog and
 * returns without waiting. GTK later calls on_response, which answers the reply, frees that state
 * and schedules the release of the dialog.
 */
#include "shell/file_dialog.hpp"

#include <algorithm>
#include <memory>

#include "shell/glib_handles.hpp"
#include "json/json.hpp"

namespace dusklane::shell {
namespace {

std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// State that outlives open_file_dialog while the dialog is shown. It holds the dialog's own
// reference, which on_response gives up from an idle callback.
struct PendingDialog {
  GtkFileChooserNative* dialog;
  PageReply reply;
};

void on_response(GtkNativeDialog* dialog, int response, gpointer data) {
  // Ownership is taken back first, so every branch below frees the state on return.
  std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
  if (response != GTK_RESPONSE_ACCEPT) {
    pending->reply.resolve_json("null");
  } else {
    const auto path = take_gchar(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
    if (path.empty()) {
      pending->reply.resolve_json("null");
    } else if (!g_utf8_validate(path.data(), static_cast<gssize>(path.size()), nullptr)) {
      // File names on Linux are plain bytes and need not be UTF-8, while a JSON string must be
      // valid text.
      pending->reply.reject("The chosen path cannot be shown as text");
    } else {
      pending->reply.resolve_json(json::to_json(path));
    }
  }
  // Released once the event that ended it has been handled: the dialog's
  // widgets must outlive their own event.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer widget) {
        g_object_unref(widget);
        // Ends the idle source after one run, so the reference is dropped once.
        return G_SOURCE_REMOVE;
      },
      pending->dialog, nullptr);
}

}  // namespace

std::string music_folder() {
  const char* music = g_get_user_special_dir(G_USER_DIRECTORY_MUSIC);
  // The lookup gives null when no music folder is configured, and a configured folder may not
  // exist on disk.
  if (music && g_file_test(music, G_FILE_TEST_IS_DIR)) return music;
  return g_get_home_dir();
}

const std::vector<std::string>& image_file_extensions() {
  static const std::vector<std::string> extensions{"jpg", "jpeg", "png", "webp", "gif", "bmp"};
  return extensions;
}

std::vector<std::string> dialog_extensions(const std::vector<std::string>& requested) {
  const auto& allowed = image_file_extensions();
  std::vector<std::string> chosen;
  for (const auto& extension : requested) {
    auto lower = ascii_lower(extension);
    // Drops one leading dot: ".PNG" becomes "png", but "..png" becomes ".png" and is not accepted.
    if (lower.starts_with(".")) lower.erase(0, 1);
    // Keeps the first of each allowed kind in the requested order: {".JPG", "pdf", "jpg"} gives
    // {"jpg"}, while {"pdf"} leaves nothing and so gives the full list.
    if (std::find(allowed.begin(), allowed.end(), lower) != allowed.end() &&
        std::find(chosen.begin(), chosen.end(), lower) == chosen.end()) {
      chosen.push_back(std::move(lower));
    }
  }
  return chosen.empty() ? allowed : chosen;
}

void open_file_dialog(GtkWindow* parent, const OpenDialogRequest& request, PageReply reply) {
  const auto action = request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  const std::string title = !request.title.empty() ? request.title
                                                   : (request.directory ? "Choose a folder" : "Choose an image");
  // Null labels leave the button texts to GTK.
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title.c_str(), parent, action, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), FALSE);
  if (request.directory) {
    // Otherwise GTK opens on its "Recent" page, which lists files only.
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), music_folder().c_str());
  } else {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, request.filter_name.empty() ? "Images" : request.filter_name.c_str());
    for (const auto& extension : dialog_extensions(request.extensions)) {
      // Patterns are case-sensitive; offer both spellings.
      gtk_file_filter_add_pattern(filter, ("*." + extension).c_str());
      const auto upper = take_gchar(g_ascii_strup(extension.c_str(), -1));
      gtk_file_filter_add_pattern(filter, ("*." + upper).c_str());
    }
    // The chooser takes over the filter's floating reference, so it is not released here.
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
  }
  // The reply moves into the pending state before the dialog is shown, so a response finds it
  // there.
  auto* pending = new PendingDialog{dialog, std::move(reply)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace dusklane::shell
