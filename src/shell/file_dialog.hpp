#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "shell/page_reply.hpp"

namespace dusklane::shell {

// What the page asks of the open dialog: one folder, or one image file.
struct OpenDialogRequest {
  bool directory = false;
  std::string title;
  std::string filter_name;
  std::vector<std::string> extensions;  // without the dot
};

// Where the folder dialog opens: the user's music folder, or the home folder
// when there is none.
std::string music_folder();

// The image kinds a file dialog may offer; other extensions are dropped.
const std::vector<std::string>& image_file_extensions();

// The filter a file dialog uses: the requested extensions that are image
// kinds, or every image kind when none of them is.
std::vector<std::string> dialog_extensions(const std::vector<std::string>& requested);

// Shows the native open dialog, modal to `parent`, and answers with the
// chosen path as a JSON string, or null when the user cancels.
void open_file_dialog(GtkWindow* parent, const OpenDialogRequest& request, PageReply reply);

}  // namespace dusklane::shell
