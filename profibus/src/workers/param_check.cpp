// The comparison of given and kept set-up parameters (see param_check.h).
#include "workers/param_check.h"

#include "log/service_log.h"

namespace profibus {

bool ParamsMatch(std::initializer_list<ParamField> fields) {
  for (const ParamField& f : fields) {
    if (f.fresh != f.saved) {
      PbLog(1, "    Wrong Parameter: %s %ld instead of %ld", f.text, f.fresh, f.saved);
      return false;
    }
  }
  return true;
}

}  // namespace profibus
