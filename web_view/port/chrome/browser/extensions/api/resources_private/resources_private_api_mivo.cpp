#include "port/chrome/browser/extensions/api/resources_private/resources_private_api_mivo.h"

#include "include/cef_command_line.h"

namespace extensions_mivo {

void AddPdfStrings(const std::string& device_type, std::map<std::string, bool>* strings)
{
    if (!strings) return;
    // Phones have no print path; every other device (and an unknown one) prints.
    (*strings)["printingEnabled"] = device_type != "mobile";
    (*strings)["pdfAnnotationsEnabled"] = true;
}

void AddPdfStrings(std::map<std::string, bool>* strings)
{
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
    std::string type = command_line ? command_line->GetSwitchValue("mivo-device-type").ToString() : std::string();
    AddPdfStrings(type, strings);
}

}  // namespace extensions_mivo
