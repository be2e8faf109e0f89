// The record the dialog, the controller and the worker threads share. The dialog
// owns it and the objects of its first fields; the controller and its thread make
// and delete the three queues. No thread owns what it reads here.
#pragma once
#include "kelv/codec/tavonet.h"
#include "kelv/core/utilities.h"
#include "kelv/crypt/crypt.h"
#include "kelv/log/debuglogger.h"
#include "kelv/queues/kelvqueue.h"

namespace nsSerimate {

class CTavoDevice;

struct TransferData {
  nsKelvUtilities::CUtilities* pUtilities = nullptr;
  nsKelvUtilities::CDebugLogger* pLogger = nullptr;
  nsKelvUtilities::CTavoNet* pTavoNet = nullptr;
  nsKelvUtilities::CCrypt* pCrypt = nullptr;
  CTavoDevice* pDevice = nullptr;
  nsKelvUtilities::CKelvPendQueue* pControllerQueue = nullptr;
  nsKelvUtilities::CKelvPendQueue* pProcessBarQueue = nullptr;
  nsKelvUtilities::CKelvPendQueue* pWorkingDeviceQueue = nullptr;
};

}  // namespace nsSerimate
