#include "remoteprotocol.h"
