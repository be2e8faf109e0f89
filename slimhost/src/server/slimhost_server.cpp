// The compact-printer server program (see slimhost_server.h).
#include "server/slimhost_server.h"

#include "device/default_configuration.h"
#include "device/lumo58_device_mgr.h"
#include "server/slimhost_communication.h"
#include "server/slimhost_identity.h"
#include "servicehost/server_program.h"
#include "tavo_aedv_log.h"

// Built on the first call and shared from then on, so the reference stays valid for later callers.
// The last entry is a function that makes the class factory for CSlimhostCommunication on the
// module it is handed.
const CServerIdentity& SlimhostIdentity() {
  static const CServerIdentity identity{
      kSlimhostServiceName, kSlimhostDisplayName, kSlimhostExeName, kSlimhostProgId,
      kSlimhostVersionIndependentProgId, kSlimhostClassDescription, kSlimhostTypeLibHelp, kSlimhostServiceParameters,
      APPID_Slimhost, CLSID_SlimhostCommunication, LIBID_SLIMHOSTLib,
      [](platform::ComModule* module) {
        return platform::ComPtr<IClassFactory>(new platform::ClassFactory<CSlimhostCommunication>(module));
      }};
  return identity;
}

int DeleteOldSlimTraces() {
  // Without an entry the value is 0 days, which deletes nothing.
  const INT days = SlimProfileInt("DRIVER", "DeleteLogAfterDay", 0);
  return TavoDeleteOldTraceFiles(days, "aedv58*.log");
}

int SlimhostMain(const std::string& commandLine) {
  // A local of this function, so it is destroyed only after RunServerProgram has returned.
  CSlimhostProcess process;  // default configuration, then the device manager
  return RunServerProgram(SlimhostIdentity(), commandLine, [] { DeleteOldSlimTraces(); }, nullptr);
}
