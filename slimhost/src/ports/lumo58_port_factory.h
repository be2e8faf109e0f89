// The port object for a device's typ: serial for typ 1, USB otherwise.
#pragma once
#include <memory>

#include "ports/serial/lumo58_serial.h"

std::unique_ptr<CLumo58Serial> MakeLumo58Port(int typ);
