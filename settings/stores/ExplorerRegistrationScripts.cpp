/*
 * Two constant scripts in the registry editor's text format, one adding the extension's keys and
 * one taking them away. FillExplorerExtensionScript picks one and replaces its placeholders before
 * it is applied.
 */
#include "settings/stores/ExplorerRegistrationScripts.h"

namespace qv {

const std::string_view kExplorerExtensionRegisterScript =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_CLASSES_ROOT\\CLSID\\%clsid%]\r\n"
    "@=\"Drevlan Sync Ludmoor\"\r\n"
    "\r\n"
    "[HKEY_CLASSES_ROOT\\CLSID\\%clsid%\\InProcServer32]\r\n"
    "@=\"%path%\"\r\n"
    "\"ThreadingModel\"=\"Apartment\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell "
    "Extensions\\Approved]\r\n"
    "\"%clsid%\"=\"Drevlan Sync Ludmoor\"\r\n"
    "\r\n"
    "[HKEY_CLASSES_ROOT\\Directory\\shellex\\ContextMenuHandlers\\DrevlanSyncLudmoor]\r\n"
    "@=\"%clsid%\"\r\n";

// A minus inside the brackets deletes the whole key, while "=-" deletes a single value, so other
// approved entries stay.
const std::string_view kExplorerExtensionRemoveScript =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[-HKEY_CLASSES_ROOT\\CLSID\\%clsid%]\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell "
    "Extensions\\Approved]\r\n"
    "\"%clsid%\"=-\r\n"
    "\r\n"
    "[-HKEY_CLASSES_ROOT\\Directory\\shellex\\ContextMenuHandlers\\DrevlanSyncLudmoor]\r\n";

}  // namespace qv
