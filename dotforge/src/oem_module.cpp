/*
 * Holds the one counter object the module shares, built on first use.
 */
#include "oem_module.h"

namespace dotforge {

OemModule& OemModule::instance() {
  static OemModule module;
  return module;
}

}  // namespace dotforge
