// The system utilities: small functions over the operating system, answering
// their failures as values (HRESULTs, Win32 codes for processes).
#pragma once

#include "framework/errors/Assert.h"
#include "framework/system/ComputerIdentifier.h"
#include "framework/system/SystemDeletion.h"
#include "framework/system/SystemDesktop.h"
#include "framework/system/SystemLocale.h"
#include "framework/system/SystemPaths.h"
#include "framework/system/SystemProcesses.h"
#include "framework/system/SystemTempFiles.h"
#include "framework/system/SystemTexts.h"
#include "framework/system/SystemVersions.h"
