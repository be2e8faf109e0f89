// The access level that decides which controls may change anything: 0 lets nothing
// be changed, any other level lets settings be changed, and level 2 also allows
// the operations reserved to it (deleting label forms from the spooler, ...).
// The programs make one at start; nothing changes its level afterwards.
#pragma once

class CLumoSecurityMgr {
 public:
  CLumoSecurityMgr() = default;
  virtual ~CLumoSecurityMgr() = default;

  int m_nLevel = 2;

  bool CanChange() const { return m_nLevel != 0; }
  bool IsFullAccess() const { return m_nLevel == 2; }
};
