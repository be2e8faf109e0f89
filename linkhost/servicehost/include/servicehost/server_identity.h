// What tells one communication server's process frame from another's: the names
// and identities under which it registers itself, its service and its object
// class, and how the class object is made. The frame (service_module.h) and the
// registration (server_registration.h) read nothing else of the server.
#pragma once
#include <functional>

#include "platform/com_object.h"
#include "platform/unknown.h"

struct CServerIdentity {
  const char* serviceName;        // the service, the AppID's name, the event log source
  const char* displayName;        // the service's display name and the firewall rule
  const char* exeName;            // HKCR\AppID\<exeName> points to the AppID
  const char* progId;             // versioned ProgID
  const char* versionIndependentProgId;
  const char* classDescription;
  const char* typeLibHelp;        // the type library key's text
  const char* serviceParameters;  // the service's arguments when the object layer starts it
  GUID appId;
  CLSID clsid;
  GUID libId;
  // A new class object for the served class; every object it makes holds a lock
  // of `module` until it is gone.
  std::function<platform::ComPtr<IClassFactory>(platform::ComModule* module)> makeClassFactory;
  // Whether registration opens the firewall for the program (a server that
  // devices reach over the network) and removal closes it again.
  bool firewallException = true;
  // The application id's RunAs value ("" writes none).
  const char* runAs = "Interactive User";
};
