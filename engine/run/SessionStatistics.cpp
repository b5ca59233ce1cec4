#include "engine/run/SessionStatistics.h"

#include "framework/core/MemberKinds.h"

QV_REGISTER_CLASS(CSessionStatistics)
QV_REGISTER_MEMBER(CSessionStatistics, m_DaFilesProcessed, CValueMember, MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CSessionStatistics, m_DaFilesCopied, CValueMember, MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CSessionStatistics, m_DaBytesProcessed, CValueMember, MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CSessionStatistics, m_DaBytesCopied, CValueMember, MEMBER_NOT_STORED)

int64_t CSessionStatistics::Count(const CID& member) { return GetMember(DaValue(member)).GetInt(); }

void CSessionStatistics::Add(const CID& member, int64_t amount) {
  LSet(DaValue(member), DaValue(Count(member) + amount));
}
