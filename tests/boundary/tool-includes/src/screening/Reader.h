// Stands for a plugin header that includes the host boundary.
#pragma once

#include "host/ArkApi.h"
