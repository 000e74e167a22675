#include "screening/Answer.h"
#include "screening/ShareCheckUrl.h"
