/*
 * Carries an event to the main thread and there calls the page's delivery code with it.
 */
#include "shell/page_events.hpp"

#include "shell/main_thread.hpp"
#include "shell/page_shim.hpp"
#include "shell/page_target.hpp"

namespace dusklane::shell {

void PageEvents::emit(std::string event, std::string json_payload) const {
  if (!target_) return;
  // The task holds its own share of the target, which therefore outlives this object if need be.
  run_on_main_thread([target = target_, event = std::move(event), payload = std::move(json_payload)] {
    // Checked when the task runs, since the view may have gone while it waited.
    if (!target->view) return;
    // The payload travels as an argument of the call, never as script text.
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
    // The dictionary keys become the variable names that the delivery body uses.
    g_variant_builder_add(&arguments, "{sv}", "event", g_variant_new_string(event.c_str()));
    g_variant_builder_add(&arguments, "{sv}", "payload", g_variant_new_string(payload.c_str()));
    const auto body = page_event_delivery_body();
    webkit_web_view_call_async_javascript_function(target->view, body.data(), static_cast<gssize>(body.size()),
                                                   g_variant_builder_end(&arguments), nullptr, nullptr, nullptr,
                                                   nullptr, nullptr);
  });
}

}  // namespace dusklane::shell
