#include "screening/Screening.h"
#include "config/Config.h"
