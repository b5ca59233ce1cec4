// Loading the 7-Zip library at run time and the few services of it that we
// call directly: CreateObject and its BSTR allocator.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SevenZip.h"
#include "platform/SevenZipInterfaces.h"
#include "platform/SevenZipObject.h"

namespace qv::sevenzip {

inline constexpr char kLibraryPath[] = "/usr/lib/p7zip/7z.so";

// One loaded library. Its module is never unloaded: objects it made may
// still be released while the process ends.
class ZipLibrary {
 public:
  // Loads the module at `path`, finds its entry points and makes sure the ZIP
  // handler's interfaces are laid out as we declare them.
  static ZipResult Open(const std::string& path, std::unique_ptr<ZipLibrary>& library);

  ZipResult CreateZipArchiveHandler(ComPtr<IInArchive>& handler) const;

  // Texts given to the library come from its own allocator; nullptr when it
  // has no memory.
  BSTR AllocString(std::string_view utf8) const;
  void FreeString(BSTR text) const;
  std::string StringToUtf8(BSTR text) const;
  // Frees what the value owns and empties it.
  void Clear(PROPVARIANT& value) const;

 private:
  using CreateObjectFunction = HRESULT (*)(const GUID* classId, const GUID* iid, void** object);
  using AllocStringFunction = BSTR (*)(const wchar_t* text);
  using FreeStringFunction = void (*)(BSTR text);
  using StringLengthFunction = uint32_t (*)(BSTR text);

  ZipLibrary() = default;
  ZipResult CheckLayout(const std::string& path) const;

  CreateObjectFunction createObject_ = nullptr;
  AllocStringFunction allocString_ = nullptr;
  FreeStringFunction freeString_ = nullptr;
  StringLengthFunction stringLength_ = nullptr;
};

// The process-wide library at kLibraryPath, loaded on first use; after a
// failure the load is tried again at the next call.
ZipResult LoadZipLibrary(const ZipLibrary*& library);

// A value the library filled in, freed with it.
class ScopedPropVariant {
 public:
  explicit ScopedPropVariant(const ZipLibrary& library) : library_(library) {}
  ScopedPropVariant(const ScopedPropVariant&) = delete;
  ScopedPropVariant& operator=(const ScopedPropVariant&) = delete;
  ~ScopedPropVariant() { library_.Clear(value); }

  PROPVARIANT value{};

 private:
  const ZipLibrary& library_;
};

// Sets the writing properties "M" (the method), "X" (the level) and "EM" (the
// encryption method, used for entries written with a password) in one call.
HRESULT SetWritingProperties(const ZipLibrary& library, IInArchive* handler, const char* method,
                             uint32_t level, const char* encryption);

// The demangled names of the functions in the first `count` slots of an
// interface pointer's vtable, "" where no exported symbol starts at the slot.
std::vector<std::string> VtableSlotNames(const void* interfacePointer, size_t count);

}  // namespace qv::sevenzip
