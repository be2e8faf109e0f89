// The binding to the card vendor's memory-access library. DprLoadLibrary binds it
// once, by an absolute path (a bare name would let the library search path pick
// up a planted library), calls its set-up and keeps the entry points for the
// whole run. The library is never unloaded.
//
// Tests and the fuzz target may install an in-process table instead
// (SetVendorApi), so the card-memory code runs against a fake card.
#pragma once
#include <string>

#include "profibus_vendor/vendor_api.h"

namespace profibus {

struct VendorApi {
  pbvendor::PfnKonstruktor konstruktor = nullptr;
  pbvendor::PfnDeKonstruktor dekonstruktor = nullptr;
  pbvendor::PfnMemInit init = nullptr;
  pbvendor::PfnMemPut put = nullptr;
  pbvendor::PfnMemGet get = nullptr;
  pbvendor::PfnMemExit exit = nullptr;
  pbvendor::PfnReadRepeated read_repeated = nullptr;
  pbvendor::PfnMemRead read = nullptr;
  pbvendor::PfnGetPhysAdr get_phys_adr = nullptr;
  pbvendor::PfnGetErrorMessage get_error_message = nullptr;
};

// 0 when bound, 1 on any failure (path not absolute, library not loadable, an
// entry point missing). A failure does not unload the library.
int DprLoadLibrary(const std::string& absolute_path);

// The bound entry points (all null before a successful binding).
const VendorApi& Vendor();
void SetVendorApi(const VendorApi& api);

}  // namespace profibus
