// The system utilities: small functions over the operating system, answering
// their failures as values (HRESULTs, Win32 codes for processes).
#pragma once

#include "framework/Assert.h"
#include "framework/ComputerIdentifier.h"
#include "framework/SystemDeletion.h"
#include "framework/SystemDesktop.h"
#include "framework/SystemLocale.h"
#include "framework/SystemPaths.h"
#include "framework/SystemProcesses.h"
#include "framework/SystemTempFiles.h"
#include "framework/SystemTexts.h"
#include "framework/SystemVersions.h"
