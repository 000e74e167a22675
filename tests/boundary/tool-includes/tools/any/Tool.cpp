#include <spdlog/fwd.h>

#include "hosts/any/Host.h"
#include "screening/Reader.h"
#include "tools/any/Tool.h"
