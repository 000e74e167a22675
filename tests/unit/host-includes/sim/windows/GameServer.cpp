#include "screening/Answer.h"
