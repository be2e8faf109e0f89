// The command line of the log folder tool:
//   -p product            register the product with its default log folder
//   -p product -d folder  the same, then point the product at `folder`
//   -r product            remove the product's value
// Option words are compared exactly (case included); any other first argument does
// nothing. Nothing is shown and the exit code is always 0 (installation scripts
// run the tool and do not look at it).
#pragma once
#include <string>
#include <vector>

namespace tracedir {

// `args` are the arguments after the program name. Answers the exit code.
int RunCommandLine(const std::vector<std::u16string>& args);

}  // namespace tracedir
