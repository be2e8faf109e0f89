// A modem of the modem pool: the entry the link factory keeps for each modem of
// the modem file, free in the pool or lent to one modem link. It owns its
// settings; its read operations answer a neutral value when it has none.
#pragma once
#include <memory>
#include <string>

#include "settings/config_modem.h"
#include "tavo_queue.h"

class CTavoModem : public CTavoQueueElement {
 public:
  explicit CTavoModem(std::unique_ptr<CTavoConfigModem> settings) : settings_(std::move(settings)) {}
  ~CTavoModem() override = default;

  const CTavoConfigModem* GetSettings() const { return settings_.get(); }
  INT GetNumber() const { return settings_ ? settings_->GetNumber() : 0; }
  INT GetPort() const { return settings_ ? settings_->GetPort() : 0; }

 private:
  std::unique_ptr<CTavoConfigModem> settings_;
};
