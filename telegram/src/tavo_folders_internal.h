// Internal: lets tests forget the kept Common AppData folder.
#pragma once

void TavoResetCommonAppDataCache();
