// The keys a new definition file gets, by model type, in the order they are written.
#pragma once
#include <vector>

#include "platform/wintypes.h"

struct DefaultKey {
  const char* key;
  const char* value;
};

// The model's keys in order; none for an unknown model type.
const std::vector<DefaultKey>& DefaultKeysOfModel(DWORD model_type);
