/*
 * Picks the concrete port while handing out only the CLumo58Serial interface.
 */
#include "ports/lumo58_port_factory.h"

#include "ports/usb/lumo58_usb.h"

std::unique_ptr<CLumo58Serial> MakeLumo58Port(int typ) {
  if (typ == 1) return std::make_unique<CLumo58Serial>();
  return std::make_unique<CLumo58Usb>();
}
