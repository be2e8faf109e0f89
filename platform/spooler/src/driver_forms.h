// The forms a printer's driver brings: those its printer description names
// (`Form=` lines, see platform/printer_description.h). When a printer is added,
// the spooler offers them as printer forms, as a driver's paper sizes are on the
// system it stands in for.
#pragma once
#include <string>
#include <vector>

#include "spool_records.h"

namespace platform::spooler {

// The forms of `driver`'s description, in thousandths of a mm with the whole
// form printable; none when the driver has no description or it cannot be read.
std::vector<FormRecord> driver_forms(const std::u16string& driver);

}  // namespace platform::spooler
