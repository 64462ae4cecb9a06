#pragma once

// Process-wide record of the players this program started, so that they can
// be ended at exit or on a termination signal, even without the player lock.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace dusklane::mpv {

// The leading options every player of ours is started with.
inline constexpr const char* kLeadingLaunchOptions[] = {"--idle=yes", "--force-window=no", "--vo=null"};

void register_mpv_pid(pid_t pid);
// Removes every occurrence of `pid`.
void unregister_mpv_pid(pid_t pid);
std::vector<pid_t> registered_mpv_pids();

// Remembers a socket path that players of this program serve on; leftovers
// are recognised by it.
void register_socket_path(const std::filesystem::path& socket_path);

// True when a process's argument vector is one of our players serving on
// `socket_path`: it carries the leading launch options in order and the
// socket option for exactly that path.
bool is_our_player(const std::vector<std::string>& argv, const std::filesystem::path& socket_path);

// Ends every leftover player serving on `socket_path` (one of an earlier run
// of this program) and waits up to a second for it to be gone, so that a new
// player never plays beside it and a leftover on its way out never removes
// the new player's socket. Players of other programs are never touched.
void end_leftover_players(const std::filesystem::path& socket_path);

// Sends SIGKILL to every registered player, empties the registry, then ends
// every leftover player serving on one of the registered socket paths (a
// player of an earlier run of this program). Players of other programs are
// never touched. Never fails.
void kill_all_mpv();

// Removes the file at `path` if there is one; errors are ignored.
void remove_ipc_endpoint(const std::filesystem::path& path);

}  // namespace dusklane::mpv
