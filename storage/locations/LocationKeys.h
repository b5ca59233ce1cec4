// Member keys of the location classes that code names directly.
#pragma once

#include "framework/core/CID.h"

inline constexpr CID m_lLegs("m_lLegs");
inline constexpr CID m_RealPath("m_RealPath");
inline constexpr CID m_sAsStringPtr("m_sAsStringPtr");

inline constexpr CID m_nPathDefinedState("m_nPathDefinedState");
inline constexpr CID m_nVolumeSerialNumber("m_nVolumeSerialNumber");
inline constexpr CID m_nVolumeSize("m_nVolumeSize");
inline constexpr CID m_spVolumeLabel("m_spVolumeLabel");
// Answered by the drive legs themselves: it has no descriptor and is never stored.
inline constexpr CID m_nBindDeviceState("m_nBindDeviceState");

inline constexpr CID SecurityLayerState("SecurityLayerState");
inline constexpr CID SecurityLayerPassword("SecurityLayerPassword");
inline constexpr CID SecurityLayerEncryptMethod("SecurityLayerEncryptMethod");
inline constexpr CID SecurityLayerCompressLevel("SecurityLayerCompressLevel");
inline constexpr CID SecurityLayerCompressMethod("SecurityLayerCompressMethod");
inline constexpr CID LoginName("LoginName");
inline constexpr CID Password("Password");
inline constexpr CID BucketName("BucketName");
