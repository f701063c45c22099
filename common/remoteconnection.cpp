#include "remoteconnection.h"
