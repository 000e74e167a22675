#include "plugin/PluginLog.h"
#include "config/Config.h"
