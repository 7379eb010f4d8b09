#pragma once
// The web host's private homes: a 0700 folder per run of the host, named after its
// process (kHomePrefix, its process id, '-' and a random part), in the user's runtime
// folder or else the temporary one, where the engine keeps its trust of the client's
// extra CAs. A host removes its own as it ends; what a host that was killed, or a client
// killed with its host, leaves is removed by the client once the host is gone and at the
// client's next start, and by the next host. Used by both programs; any thread.

#include <QString>

namespace platform::webhost {

inline constexpr char kHomePrefix[] = "cinema-webhost-";

// Where the homes lie: $XDG_RUNTIME_DIR when it is a folder, else the temporary folder.
[[nodiscard]] QString homesFolder();

// Removes from folder the homes of hosts that are gone (of host only, when it is not 0):
// folders, not links, owned by this user at mode 0700, named kHomePrefix, a process id
// and '-', whose process no longer exists. Links are never followed, also inside a home.
// Returns how many went.
int removeHomesOfDeadHosts(const QString& folder, qint64 host = 0);

}  // namespace platform::webhost
