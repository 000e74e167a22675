#include "plugin/PluginLog.h"
#include "host/ArkApi.h"
