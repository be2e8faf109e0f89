// A driver's render program for the tests, following the contract of
// `spoolctl print -d`: called as <program> <printer> <file> <document>, it turns
// the file into the job (here: the text in capitals), submits it with a device
// mode naming the form "Orvanta Maximum", and prints "job <id>".
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/winspool.h"

int main(int argc, char** argv) {
  if (argc != 4) return 1;
  std::FILE* f = std::fopen(argv[2], "rb");
  if (!f) return 2;
  std::string data;
  for (int c; (c = std::fgetc(f)) != EOF;) data.push_back(static_cast<char>(std::toupper(c)));
  std::fclose(f);
  std::vector<BYTE> dm(sizeof(DEVMODEW));
  auto* mode = reinterpret_cast<DEVMODEW*>(dm.data());
  mode->dmSize = sizeof(DEVMODEW);
  mode->dmSpecVersion = DM_SPECVERSION;
  mode->dmFields = DM_FORMNAME;
  const std::u16string form = u"Orvanta Maximum";
  form.copy(mode->dmFormName, form.size());
  const std::string printer_name(argv[1]), document_name(argv[3]);
  std::u16string printer(printer_name.begin(), printer_name.end()), doc(document_name.begin(), document_name.end());
  std::u16string type = u"RAW";
  PRINTER_DEFAULTSW defaults{nullptr, mode, PRINTER_ACCESS_USE};
  HANDLE h = nullptr;
  if (!platform::OpenPrinterW(printer.c_str(), &h, &defaults)) return 2;
  DOC_INFO_1W info{doc.data(), nullptr, type.data()};
  DWORD id = platform::StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&info));
  DWORD written = 0;
  const bool ok = id != 0 && platform::WritePrinter(h, data.data(), static_cast<DWORD>(data.size()), &written) &&
                  platform::EndDocPrinter(h);
  platform::ClosePrinter(h);
  if (!ok) return 2;
  std::printf("job %u\n", id);
  return 0;
}
