#include "host/ArkApi.h"
#include "../../src/plugin/Plugin.h"
