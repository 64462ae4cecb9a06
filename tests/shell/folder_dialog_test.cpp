// The folder dialog on a real (virtual) display: it opens in the user's
// music folder (not on GTK's list of recent files, where a folder cannot be
// chosen), and a click on its button answers with that folder and leaves
// GTK nothing to complain about. Run under xvfb-run.

#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "json/json.hpp"
#include "shell/file_dialog.hpp"
#include "shell/glib_handles.hpp"

namespace dusklane::shell {
namespace {
namespace fs = std::filesystem;

std::atomic<int> criticals = 0;

// Counts GTK's warnings and critical messages, then logs them as usual.
GLogWriterOutput count_criticals(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
  if (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) ++criticals;
  return g_log_writer_default(level, fields, count, nullptr);
}

// Runs the main loop until `done` holds, for at most about ten seconds.
template <class Done>
bool iterate_until(Done done) {
  for (int i = 0; i < 1000 && !done(); ++i) {
    while (gtk_events_pending()) gtk_main_iteration();
    g_usleep(10'000);
  }
  return done();
}

GtkWidget* open_file_chooser() {
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* w = windows; w; w = w->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_mapped(GTK_WIDGET(w->data))) found = GTK_WIDGET(w->data);
  }
  g_list_free(windows);
  return found;
}

// Presses and releases the first button over `button`, as events that go
// through GTK's event handling the way a real click's do.
void click(GtkWidget* button) {
  GdkWindow* window = gtk_button_get_event_window(GTK_BUTTON(button));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
  for (const GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(window));
    event->button.send_event = TRUE;
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = gdk_window_get_width(window) / 2.0;
    event->button.y = gdk_window_get_height(window) / 2.0;
    event->button.button = 1;
    gdk_event_set_device(event, pointer);
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

TEST(FolderDialog, OpensInTheMusicFolderAndAnswersWithTheClickedChoice) {
  const fs::path home = fs::temp_directory_path() / ("dusklane-dialog-" + std::to_string(::getpid()));
  fs::remove_all(home);
  fs::create_directories(home / "Music");
  fs::create_directories(home / ".config");
  std::ofstream(home / ".config/user-dirs.dirs") << "XDG_MUSIC_DIR=\"$HOME/Music\"\n";
  // Before GLib reads (and keeps) the home folder and the user folders.
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  g_log_set_writer_func(count_criticals, nullptr, nullptr);
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";

  GtkWidget* parent = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(parent);
  std::optional<PageAnswer> answer;
  open_file_dialog(GTK_WINDOW(parent), {true, "", "", {}},
                   PageReply([&answer](PageAnswer given) { answer = std::move(given); }));

  GtkWidget* dialog = nullptr;
  ASSERT_TRUE(iterate_until([&] { return (dialog = open_file_chooser()) != nullptr; }));
  // The chooser reads its folder before it tells it.
  std::string folder;
  iterate_until([&] {
    folder = take_gchar(gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog)));
    return !folder.empty();
  });
  EXPECT_EQ(folder, (home / "Music").string());

  GtkWidget* choose = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  ASSERT_NE(choose, nullptr);
  ASSERT_TRUE(iterate_until([&] { return gtk_widget_get_mapped(choose) && gtk_widget_is_sensitive(choose); }));
  const int before = criticals;
  click(choose);
  ASSERT_TRUE(iterate_until([&] { return answer.has_value(); }));
  // Whatever the click still has to deliver.
  int rounds = 0;
  iterate_until([&rounds] { return ++rounds > 50; });
  EXPECT_TRUE(answer->ok);
  EXPECT_EQ(answer->text, json::to_json((home / "Music").string()));
  EXPECT_EQ(criticals - before, 0) << "GTK complained after the choice";

  gtk_widget_destroy(parent);
  fs::remove_all(home);
}

}  // namespace
}  // namespace dusklane::shell
