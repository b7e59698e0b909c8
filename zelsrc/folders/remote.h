// Remote icons: icons whose unit a server runs (the zelrpc icon), turning
// one back into a local icon, and removing them when the editor ends.
#ifndef ZEL_FOLDERS_REMOTE_H
#define ZEL_FOLDERS_REMOTE_H

#include "zel_plugin.h"

// The environment setting naming the server ("host:port"); none is built in.
#define ZEL_RPC_HOST_SETTING "ZEL_RPC_HOST"

int isRemoteIcon(unitptr icon);
// Text entry 0 of the icon's creation dialog, or none.
const char* getRemoteHostOf(unitptr icon);
// The icon that replaces a remote icon: a local icon loaded from the
// definition's circuit file with the remote unit's data, position and
// wires; the icon itself when it is not remote or the transfer fails; none
// when the circuit gives no icon.
unitptr fetch_remote_icon(unitptr icon);
// Removes every icon at or below u whose wrapped unit is a remote unit.
void zel_rpc_cleanup(unitptr u);

extern "C" {
unitptr _fun1_zelrpc(int entries, int fields, VokIconDef_* def, unitptr host);
int _fun2_zelrpc(int entries, int fields, VokIconDef_* def, unitptr unit);
}

#endif
