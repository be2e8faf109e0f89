// The English texts the sheet's pages show in the window tests and their captures,
// and their installation as the driver's language file.
#pragma once

#include "platform/files.h"
#include "platform/registry.h"

namespace applet_test {

inline constexpr const char* kSheetTexts =
    "2;102=Printers\r\n2;103=General\r\n2;104=Advanced\r\n2;105=Info\r\n2;218=Automat\r\n"
    "2;107=Printers\r\n2;108=All printers\r\n2;110=Output\r\n2;111=Backing paper\r\n"
    "2;112=Cutter\r\n2;113=Cutter active\r\n2;114=Peel-off light barrier\r\n2;115=Label feed\r\n"
    "2;116=Horizontal offset\r\n2;117=Vertical offset\r\n2;118=Print speed\r\n2;119=Front edge\r\n"
    "2;120=Turn by 180 degrees\r\n2;121=Reverse mode\r\n2;122=Saturation\r\n2;125=Resolution\r\n"
    "2;126=Dots per inch:\r\n2;127=Dots per mm:\r\n2;128=Printer\r\n2;129=Name:\r\n2;130=Model:\r\n"
    "2;131=Port:\r\n2;136=Cutter present\r\n2;137=Label\r\n2;138=Monitor version:\r\n"
    "2;168=Configure port\r\n2;176=Label and text\r\n2;183=Automatic feed\r\n2;184=Manual feed\r\n"
    "2;169=OK\r\n2;170=Cancel\r\n2;171=Apply\r\n2;172=Defaults\r\n"
    "2;217=Labelling sequence\r\n2;219=Local\r\n2;220=Remote\r\n2;221=Remote with side\r\n"
    "2;222=Layout:\r\n2;223=Logo:\r\n2;224=Operating mode\r\n2;225=Label\r\n2;226=Side:\r\n"
    "2;227=Right\r\n2;228=Left\r\n";

// Installs kSheetTexts as the English language file of the driver's install
// folder "C:\Lumo".
inline void InstallSheetTexts() {
  platform::reg_set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta\\LumoPrinterDriver", "InstallDir", "C:\\Lumo");
  platform::create_directories("C:\\Lumo\\languages");
  platform::write_file_atomic("C:\\Lumo\\languages\\language_GBR_826.txt", kSheetTexts);
}

}  // namespace applet_test
