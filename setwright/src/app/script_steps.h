// The port tool's own steps for a headless scripted run (the runner and its
// other steps: platform/ui/script_runner.h):
//
//   wait-raise <ms>         waits for a request to come to the front; logs
//                           "raised" or "not raised"
//   log <id>                logs "control <id> visible=<0|1> enabled=<0|1>
//                           check=<n> sel=<n> text=<text>"
#pragma once
#include "platform/ui/script_runner.h"

void AddSetwrightSteps(platform::ui::ScriptRunner& runner);
