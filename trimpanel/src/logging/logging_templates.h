// The logging dialog's template.
#pragma once
#include "platform/ui/dialog_template.h"

void AddLoggingTemplates(platform::ui::TemplateSet& templates);
