// Registered sample classes and helpers the settings document tests share.
#pragma once

#include <string>
#include <vector>

#include "framework/containers/UnivList.h"
#include "framework/core/FuncPtr.h"
#include "framework/core/Keys.h"
#include "framework/core/StdFunc.h"
#include "framework/errors/ErrorReporting.h"
#include "settings/documents/XMLReader.h"
#include "tests/support/NewObject.h"

// Members of every stored kind.
class CXmlSample : public CStdFunc {
  QV_DECLARE_CLASS(CXmlSample, CStdFunc)
 public:
  int64_t m_nCount = 0;
  int32_t m_nSmall = 0;
  CID m_Kind;
  CSPtr m_sName;
  CSPtr m_sPassword;
  CSPtr m_Bytes;
  CSPtr m_KeyBytes;
  DaValue m_Value;
  CTTPtr<CXmlSample> m_spChild;
  CSPtr m_pAny;
  int64_t m_nTransient = 0;
};

// Hands a secret to the writer as a plain value.
class CXmlLeakySecret : public CStdFunc {
  QV_DECLARE_CLASS(CXmlLeakySecret, CStdFunc)
 public:
  int Serialize(CObjectVisitor& visitor) override;
  DaValue m_vSecret;
};

// Never written.
class CXmlHidden : public CStdFunc {
  QV_DECLARE_CLASS(CXmlHidden, CStdFunc)
 public:
  int NeedsSerialization() override { return 0; }
};

// A list with a registered member of its own.
class CXmlTaggedList : public CUnivList {
  QV_DECLARE_CLASS(CXmlTaggedList, CUnivList)
 public:
  int64_t m_nTag = 0;
};

inline constexpr CID m_nCount("m_nCount"), m_nSmall("m_nSmall"), m_Kind("m_Kind"),
    m_sName("m_sName");
inline constexpr CID m_sPassword("m_sPassword"), m_Bytes("m_Bytes"), m_Value("m_Value"),
    m_spChild("m_spChild");
inline constexpr CID m_pAny("m_pAny"), m_nTransient("m_nTransient"), m_nTag("m_nTag"),
    m_KeyBytes("m_KeyBytes");
inline constexpr CID m_vSecret("m_vSecret");

std::string TextOfString(const DaValue& value);
CSPtr NewStringWith(const std::string& text);

// The document text of the value, written as blocks and joined; empty when the write fails.
std::string WrittenText(const DaValue& value, int packingType = 1);
// Reads a document given as text.
bool ReadText(const std::string& text, DaValue& value,
              qv::DocumentSource source = qv::DocumentSource::OwnFile);
// A document with the root written by this system around `inner`.
std::string Document(const std::string& inner);

bool ErrorsMention(const ScopedErrorContext& errors, const std::string& text);
bool HasErrorCode(const ScopedErrorContext& errors, const CID& code);
// Whether xmllint accepts the file as well-formed XML.
bool XmllintAccepts(const std::string& path);
