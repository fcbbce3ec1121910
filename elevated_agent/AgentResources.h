// elevated_agent/AgentResources.h
#pragma once

#define IDR_ORXFSA_TYPELIB 1
#define IDS_ORXFSA_PROMPT_NAME 100
#define IDR_ORXFSA_REGISTRY 101
