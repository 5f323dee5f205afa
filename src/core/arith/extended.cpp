#include "arith/extended.h"
