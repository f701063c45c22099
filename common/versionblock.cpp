#include "versionblock.h"
