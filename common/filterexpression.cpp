#include "filterexpression.h"
