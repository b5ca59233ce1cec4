/*
 * Loads the 7-Zip library at run time and compares its vtables with our interface declarations
 * before handing it out. LoadZipLibrary keeps one loaded library for the whole process; its first
 * call goes through Open, which resolves four entry points, and CheckLayout, which creates a ZIP
 * handler to inspect. The check compares function names, as a call through a shifted slot would
 * run the wrong method. The remaining code carries texts and property values across the library's
 * boundary.
 */
#include "platform/SevenZipLibrary.h"

#include <cxxabi.h>
#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

#include "platform/Format.h"
#include "platform/Text.h"

namespace qv::sevenzip {
namespace {

// wchar_t has 4 bytes here, so a surrogate pair becomes one character: 0xD83D 0xDE00 gives 0x10000
// + (0x3D << 10) + 0x200 = 0x1F600.
std::wstring Utf8ToWide(std::string_view utf8) {
  const std::u16string units = Utf8ToUtf16(utf8);
  std::wstring wide;
  wide.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    const char32_t unit = units[i];
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units.size()) {
      wide.push_back(
          static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (units[++i] - 0xDC00)));
    } else {
      wide.push_back(static_cast<wchar_t>(unit));
    }
  }
  return wide;
}

std::string Demangle(const char* symbol) {
  int status = 0;
  char* text = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
  std::string name = text ? text : symbol;
  // The demangler allocates its result with malloc. On failure text is null, which free accepts,
  // and the raw symbol serves as the name.
  std::free(text);
  return name;
}

// "non-virtual thunk to NArchive::NZip::CHandler::Open(IInStream*, ...)" -> "Open".
std::string MethodName(const std::string& slotName) {
  // Cut at the parenthesis first, or the search for the last colons could end up in a parameter
  // type.
  const std::string name = slotName.substr(0, slotName.find('('));
  const size_t colons = name.rfind("::");
  return colons == std::string::npos ? name : name.substr(colons + 2);
}

struct InterfaceLayout {
  const char* name;
  std::vector<const char*> methods;
};

const InterfaceLayout kInArchiveLayout = {
    "IInArchive",
    {"QueryInterface", "AddRef", "Release", "Open", "Close", "GetNumberOfItems", "GetProperty",
     "Extract", "GetArchiveProperty", "GetNumberOfProperties", "GetPropertyInfo",
     "GetNumberOfArchiveProperties", "GetArchivePropertyInfo"}};
const InterfaceLayout kOutArchiveLayout = {
    "IOutArchive", {"QueryInterface", "AddRef", "Release", "UpdateItems", "GetFileTimeType"}};
const InterfaceLayout kSetPropertiesLayout = {
    "ISetProperties", {"QueryInterface", "AddRef", "Release", "SetProperties"}};

// Slots whose functions the library does not name cannot be checked and pass.
std::string LayoutMismatch(const void* object, const InterfaceLayout& layout) {
  const std::vector<std::string> slots = VtableSlotNames(object, layout.methods.size());
  // A build with a virtual destructor in IUnknown would show ~CHandler in slot 3, where Open is
  // expected.
  for (size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i].empty() && MethodName(slots[i]) != layout.methods[i]) {
      return Format("slot %zu of %s is %s, expected %s", i, layout.name, slots[i].c_str(),
                    layout.methods[i]);
    }
  }
  return {};
}

std::string Describe(HRESULT code) { return Format("0x%08X", static_cast<uint32_t>(code)); }

}  // namespace

std::vector<std::string> VtableSlotNames(const void* interfacePointer, size_t count) {
  // An object with virtual methods starts with the address of its vtable; the slots are read as
  // plain addresses and none is called.
  void* const* vtable = *static_cast<void* const* const*>(interfacePointer);
  std::vector<std::string> names;
  for (size_t i = 0; i < count; ++i) {
    Dl_info info{};
    // dladdr gives the nearest symbol at or below an address, so without the exact match an
    // unnamed function would get its neighbour's name.
    const bool named =
        dladdr(vtable[i], &info) != 0 && info.dli_sname && info.dli_saddr == vtable[i];
    names.push_back(named ? Demangle(info.dli_sname) : std::string());
  }
  return names;
}

ZipResult ZipLibrary::Open(const std::string& path, std::unique_ptr<ZipLibrary>& library) {
  library.reset();
  // RTLD_NOW makes unresolved symbols fail here and not in the middle of an archive operation.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* reason = dlerror();
    return {
        kZipLibraryMissing,
        Format("The 7-Zip library %s cannot be loaded (%s); it comes with the package p7zip-full",
               path.c_str(), reason ? reason : "unknown reason")};
  }
  std::unique_ptr<ZipLibrary> loaded(new ZipLibrary);
  struct Entry {
    const char* name;
    void** address;
  } entries[] = {
      {"CreateObject", reinterpret_cast<void**>(&loaded->createObject_)},
      {"SysAllocString", reinterpret_cast<void**>(&loaded->allocString_)},
      {"SysFreeString", reinterpret_cast<void**>(&loaded->freeString_)},
      {"SysStringLen", reinterpret_cast<void**>(&loaded->stringLength_)},
  };
  for (const Entry& entry : entries) {
    *entry.address = dlsym(module, entry.name);
    if (!*entry.address) {
      // None of the entry points has been called yet, so no handler can still point into the
      // module when it is unloaded.
      dlclose(module);
      return {kZipLibraryMissing,
              Format("%s is no usable 7-Zip library: it has no entry point \"%s\"", path.c_str(),
                     entry.name)};
    }
  }
  ZipResult checked = loaded->CheckLayout(path);
  if (!checked.Succeeded()) {
    // The module stays loaded: a handler made by the check may still hold parts of it.
    return checked;
  }
  library = std::move(loaded);
  return {};
}

ZipResult ZipLibrary::CheckLayout(const std::string& path) const {
  const auto unusable = [&path](const std::string& mismatch) {
    return ZipResult{E_NOINTERFACE,
                     Format("The 7-Zip library %s is a build this program cannot drive: %s",
                            path.c_str(), mismatch.c_str())};
  };
  ComPtr<IInArchive> handler;
  ZipResult result = CreateZipArchiveHandler(handler);
  if (!result.Succeeded()) return result;
  if (std::string mismatch = LayoutMismatch(handler.get(), kInArchiveLayout); !mismatch.empty()) {
    handler.Detach();  // its Release slot is unknown too: never call it
    return unusable(mismatch);
  }
  ComPtr<IOutArchive> writer;
  ComPtr<ISetProperties> properties;
  // These are the first calls through the handler, made after its slots have been compared.
  if (handler.QueryInterface(writer) != S_OK || handler.QueryInterface(properties) != S_OK) {
    return {E_NOINTERFACE,
            Format("The ZIP handler of the 7-Zip library %s cannot write archives", path.c_str())};
  }
  for (const std::string& mismatch : {LayoutMismatch(writer.get(), kOutArchiveLayout),
                                      LayoutMismatch(properties.get(), kSetPropertiesLayout)}) {
    if (!mismatch.empty()) return unusable(mismatch);
  }
  return {};
}

ZipResult ZipLibrary::CreateZipArchiveHandler(ComPtr<IInArchive>& handler) const {
  const HRESULT code = createObject_(&kZipHandlerClassId, &IInArchive::kIid, handler.out());
  if (code != S_OK || !handler) {
    // An error code may come with a pointer set, so both are tested and the caller gets an empty
    // handler.
    handler = ComPtr<IInArchive>();
    return {kZipFailed, "The 7-Zip library cannot create its ZIP handler (" + Describe(code) + ")"};
  }
  return {};
}

BSTR ZipLibrary::AllocString(std::string_view utf8) const {
  // The temporary wide text lives until the call returns, which is enough because SysAllocString
  // makes its own copy.
  return allocString_(Utf8ToWide(utf8).c_str());
}

void ZipLibrary::FreeString(BSTR text) const {
  if (text) freeString_(text);
}

std::string ZipLibrary::StringToUtf8(BSTR text) const {
  std::string utf8;
  if (!text) return utf8;
  // The stored length decides and not a terminating zero, so a zero character inside a text is
  // kept.
  const uint32_t length = stringLength_(text);
  for (uint32_t i = 0; i < length; ++i) {
    char32_t unit = static_cast<char32_t>(text[i]);
    // The library reads a name of the archive as UTF-16 units: a character
    // beyond the first plane comes as its two surrogates.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < length) {
      const auto low = static_cast<char32_t>(text[i + 1]);
      if (low >= 0xDC00 && low < 0xE000) {
        // 0xD834 0xDD1E gives 0x10000 + 0xD000 + 0x11E = 0x1D11E; a first half without its partner
        // is passed on alone.
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    AppendUtf8(utf8, unit);
  }
  return utf8;
}

void ZipLibrary::Clear(PROPVARIANT& value) const {
  // Of the types listed, only a text owns memory; the reset to VT_EMPTY lets a second call do
  // nothing.
  if (value.vt == VT_BSTR) FreeString(value.bstrVal);
  value = PROPVARIANT{};
}

QV_CALLS_7ZIP HRESULT SetWritingProperties(const ZipLibrary& library, IInArchive* handler,
                                           const char* method, uint32_t level,
                                           const char* encryption) {
  ComPtr<ISetProperties> properties;
  HRESULT code = handler->QueryInterface(ISetProperties::kIid, properties.out());
  if (code != S_OK) return code;
  const wchar_t* const names[] = {L"M", L"X", L"EM"};
  ScopedPropVariant methodValue(library), levelValue(library), encryptionValue(library);
  methodValue.value.bstrVal = library.AllocString(method);
  encryptionValue.value.bstrVal = library.AllocString(encryption);
  if (!methodValue.value.bstrVal || !encryptionValue.value.bstrVal) return E_OUTOFMEMORY;
  methodValue.value.vt = encryptionValue.value.vt = VT_BSTR;
  levelValue.value.vt = VT_UI4;
  levelValue.value.ulVal = level;
  // Plain copies: the texts still belong to the three values above, so nothing is freed through
  // this array.
  const PROPVARIANT values[] = {methodValue.value, levelValue.value, encryptionValue.value};
  return properties->SetProperties(names, values, 3);
}

ZipResult LoadZipLibrary(const ZipLibrary*& library) {
  static std::mutex mutex;
  static std::unique_ptr<ZipLibrary> loaded;
  // Held during the load, so that two threads arriving together load the library once. A failed
  // load leaves loaded null and the next call tries again; after a success the same pointer is
  // handed out.
  std::lock_guard lock(mutex);
  ZipResult result;
  if (!loaded) result = ZipLibrary::Open(kLibraryPath, loaded);
  library = loaded.get();
  return result;
}

}  // namespace qv::sevenzip
