// Item characteristics: the attribute map that describes one stored file or
// folder (name, size, last-write time, attribute word, optional corrected time
// and time bias, entries of the backend's own), with its location and item ID.
#pragma once

#include <cstdint>
#include <string>

#include "attributes/AttributeMapImpl.h"
#include "attributes/PathAttributes.h"
#include "platform/ComPtr.h"
#include "platform/FindData.h"

namespace qv {

// {A5EFD39E-CD0C-4AF1-A4D5-AD6410FAD126}
inline constexpr InterfaceId IID_ISyncItemCharacteristics =
    MakeInterfaceId(0xA5EFD39E, 0xCD0C, 0x4AF1, {0xA4, 0xD5, 0xAD, 0x64, 0x10, 0xFA, 0xD1, 0x26});

// The entries, by attribute ID.
inline constexpr CID kItemFileName("m_StrFilename");             // string, the last leg only
inline constexpr CID kItemFileSize("m_nFileSize");               // number
inline constexpr CID kItemLastWrite("m_nFiletimeLastWrite");     // number, a FILETIME
inline constexpr CID kItemAttributes("m_nFileAttributesWin32");  // number, the attribute word
inline constexpr CID kItemAltLastWrite(
    "m_nAltFiletimeLastWrite");  // number, when a backend set one
// The storage's time-zone bias in seconds (UTC minus local), number or file
// time, present only when known.
inline constexpr CID kItemTimeBias("m_DaFiletimeBiasSec");
// The bias that means none is known; it is never stored.
inline constexpr int64_t kNoTimeBias = -3'600'000;
// A number that changes with a file's inode and change time, where the file
// system keeps them for good; absent elsewhere (ChangeStampOf).
inline constexpr CID kItemChangeStamp("m_nChangeStamp");
// On the root item of a session: the step of the times the storage keeps, in
// FILETIME units (1 where it keeps them to 100 ns); absent when it does not tell.
inline constexpr CID kItemTimeStep("m_nFiletimeStep");

class ISyncItemCharacteristics : public ISyncAttributeMap {
 public:
  static constexpr const InterfaceId& kIid = IID_ISyncItemCharacteristics;
  using Base = ISyncAttributeMap;
  // The item ID of the name as it was at the first call.
  virtual HRESULT GetAttrubuteID(CID* id) = 0;
  // Always 0.
  virtual HRESULT GetSimilarType(int32_t* type) = 0;
  // Null when none was set.
  virtual HRESULT GetLocation(ISyncPathAttribute** location) = 0;
  virtual HRESULT GetSize(ISyncAttribute** size) = 0;
  virtual HRESULT GetLastModificationTime(ISyncAttribute** time) = 0;
  // 0x10 for a folder, 0 for a file.
  virtual HRESULT IsCollection(int32_t* collection) = 0;
  // Does nothing.
  virtual HRESULT Assign(ISyncItemCharacteristics* other) = 0;

 protected:
  ~ISyncItemCharacteristics() = default;
};

// The characteristics of every file-like backend.
class CSyncFileSystemItemCharacteristics : public CAttributeMapImpl<ISyncItemCharacteristics> {
 public:
  // A new empty object with no reference yet.
  static HRESULT CreateInstance(CSyncFileSystemItemCharacteristics** created);

  HRESULT GetAttrubuteID(CID* id) override;
  HRESULT GetSimilarType(int32_t* type) override;
  HRESULT GetLocation(ISyncPathAttribute** location) override;
  HRESULT GetSize(ISyncAttribute** size) override;
  HRESULT GetLastModificationTime(ISyncAttribute** time) override;
  HRESULT IsCollection(int32_t* collection) override;
  HRESULT Assign(ISyncItemCharacteristics* other) override;
  virtual HRESULT GetName(ISyncAttribute** name);
  // Not supported: E_FAIL.
  virtual HRESULT GetNameFromRoot(ISyncAttribute** name);

  // Puts the four fixed values into the map (replacing entries of their IDs)
  // and into the typed getters' cache.
  HRESULT InitializeFileAttributes(const char* name, uint64_t size, uint64_t lastWrite,
                                   uint64_t attributes);
  HRESULT InitializeFromFindData(const FindData& found);
  // Stores the value under its own attribute ID.
  HRESULT AddAttributeToMap(ISyncAttribute* attribute);
  // The bias as a file-time value.
  HRESULT SetTimeBiasSec(const int64_t* bias);
  // The text of the string entry, empty when there is none.
  HRESULT GetStringAttribute(const CID& id, std::string* text);
  HRESULT SetStringAttribute(const CID& id, const char* text);

  // Set once by the backend that makes the object.
  void SetLocation(ISyncPathAttribute* location) { m_spLocation = ComPtr(location); }
  // Whether the item ID ignores the case of A to Z (the backend's session
  // setting); on until told otherwise.
  void SetFoldNameCase(bool fold) { m_bFoldNameCase = fold; }

 private:
  template <class Kind>
  HRESULT Cached(ComPtr<Kind>& cache, const CID& id, const char* operation, Kind** value);

  ComPtr<ISyncStringAttribute> m_spName;
  ComPtr<ISyncNumberAttribute> m_spSize;
  ComPtr<ISyncNumberAttribute> m_spLastWrite;
  ComPtr<ISyncNumberAttribute> m_spAttributes;
  ComPtr<ISyncPathAttribute> m_spLocation;
  CID m_ItemId = NullCID;
  bool m_bFoldNameCase = true;
};

// The change stamp of a file: its inode in the high half and its change time
// in the low one, each mixed down to 32 bits (so two differ by chance only
// once in 2^32), and never 0, which is no stamp. A write, a rename over the
// file, new owners, modes or times change the low half; the high half
// changes only when another file takes the name.
uint64_t ChangeStampOf(uint64_t fileIndex, uint64_t changeTime);
// Whether two stamps are of one file, whatever changed it since.
constexpr bool SameFileOfStamps(uint64_t a, uint64_t b) {
  return (a >> 32) == (b >> 32);
}
// The existing entry of the ID takes the value as a number, else a new number holds it.
HRESULT SetNumberEntry(ISyncItemCharacteristics* characteristics, const CID& id, uint64_t value);
// Sets the bias entry (the existing one, or a new number); nothing for kNoTimeBias.
HRESULT InitializeBiasFileTime(ISyncItemCharacteristics* characteristics, const int64_t* bias);
// Sets the alternative last-write time (the existing entry, or a new number);
// nothing for 0.
HRESULT InitializeAlternativeFileTime(ISyncItemCharacteristics* characteristics,
                                      const uint64_t* fileTime);
// E_FAIL for null characteristics, E_NOINTERFACE when the time is no number.
HRESULT GetLastModificationFileTime(ISyncItemCharacteristics* characteristics, uint64_t* fileTime);

}  // namespace qv
