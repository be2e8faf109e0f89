// Pieces of the object runtime shared between its source files.
#pragma once
#include <string>

#include "platform/com_runtime.h"

namespace platform::com {

// <root>/.platform/com, made when missing.
std::string com_folder();
std::string class_lock_path(REFCLSID clsid, const char* kind);

// The class object this process registered for `clsid` (with a reference), or null.
IUnknown* registered_class_object(REFCLSID clsid);

// Creates an object of a class served by a local server, starting it when needed.
HRESULT activate_local(REFCLSID clsid, REFIID riid, void** object);
// The class object of an in-process server registered under InprocServer32.
HRESULT inproc_class_object(REFCLSID clsid, REFIID riid, void** object);

}  // namespace platform::com
