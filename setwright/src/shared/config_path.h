// The driver's configuration folder, "<Common AppData>\Orvanta\LumoPrinterDriver\config\",
// and the full path of a file in it. The folder is looked up once per owner.
#pragma once
#include <string>
#include <string_view>

class CLumoConfigPath {
 public:
  // The configuration folder followed by `fileName`. When the Common AppData folder
  // cannot be found, the folder part is "\Orvanta\LumoPrinterDriver\config\" alone.
  std::string GetConfigFilePath(std::string_view fileName);

 private:
  std::string folder_;
};
