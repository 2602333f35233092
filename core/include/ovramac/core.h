#pragma once

// Everything the core library offers, for callers that want it all.
#include "ovramac/AgentActivity.h"
#include "ovramac/ApprovedProject.h"
#include "ovramac/ConfigWriter.h"
#include "ovramac/LaunchRequest.h"
#include "ovramac/LocalAgentDetector.h"
#include "ovramac/LowercasedText.h"
#include "ovramac/OvraMacConfig.h"
#include "ovramac/PrivateFile.h"
#include "ovramac/ProjectsFile.h"
#include "ovramac/SessionCommandParser.h"
#include "ovramac/SleepGuard.h"
#include "ovramac/SupportedAgentTool.h"
#include "ovramac/TerminalLauncher.h"
#include "ovramac/UnicodeText.h"
