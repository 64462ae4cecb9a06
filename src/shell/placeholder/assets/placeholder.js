const bridge = window.__DUSKLANE__;

function show(id, text, failed) {
  const element = document.getElementById(id);
  element.textContent = text;
  element.classList.toggle("failed", Boolean(failed));
}

async function check(id, command, describe) {
  try {
    show(id, describe(await bridge.invoke(command, {})));
  } catch (error) {
    show(id, String(error), true);
  }
}

check("runtime", "get_runtime_info", (info) => `version ${info.app_version}`);
check("library", "bootstrap_app_state", (state) => {
  const library = state.bootstrap.library;
  return `${library.track_count} tracks, ${library.album_count} albums, ${library.artist_count} artists`;
});
