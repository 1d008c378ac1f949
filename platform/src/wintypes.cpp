#include "velmarin/platform/wintypes.h"
