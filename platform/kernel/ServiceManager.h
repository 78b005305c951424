// The service manager's side of a service: readiness and stopping notices
// on the datagram socket it names, and whether it runs on this machine.
#pragma once

#include <string>

namespace plat {

// Whether the process was started by the service manager (it then sets
// INVOCATION_ID).
bool StartedByServiceManager();
// Sends state ("READY=1", "STOPPING=1") to $NOTIFY_SOCKET; false with errno
// when there is no socket or the send fails. A socket name starting with '@'
// lies in the abstract namespace.
bool NotifyServiceManager(const char* state);
// Whether the service manager runs on this machine.
bool ServiceManagerRunning();

// Creates the folder and its parents (0755); true when it exists after.
bool MakeFolders(const std::string& path);
// Makes path a symbolic link to target, replacing what is there.
bool ReplaceLink(const std::string& path, const std::string& target);

}  // namespace plat
