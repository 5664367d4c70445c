// The PDF component's entries of the resources-private strings: what the
// viewer offers depends on the device type the engine was started with.
#ifndef MIVO_PORT_RESOURCES_PRIVATE_API_MIVO_H
#define MIVO_PORT_RESOURCES_PRIVATE_API_MIVO_H

#include <map>
#include <string>

namespace extensions_mivo {

// Sets "printingEnabled" (false only for device type "mobile") and
// "pdfAnnotationsEnabled" (always true) in strings; other entries are kept.
void AddPdfStrings(const std::string& device_type, std::map<std::string, bool>* strings);

// The same with the engine command line's "mivo-device-type" (empty when
// the switch or the command line is missing).
void AddPdfStrings(std::map<std::string, bool>* strings);

}  // namespace extensions_mivo

#endif  // MIVO_PORT_RESOURCES_PRIVATE_API_MIVO_H
