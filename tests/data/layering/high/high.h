// A declared dependency and a folder that is no subsystem: both allowed.
#pragma once
#include "low/low.h"
#include "pugi/xml.h"
