// The access level of the configuration tools: 0 lets nothing be changed, any
// other level lets settings be changed. Constructed with level 2.
#pragma once

class CLumoSecurityMgr {
 public:
  virtual ~CLumoSecurityMgr() = default;
  int m_level = 2;
};
