// A lower layer reaching upwards: the layering check must name this include.
#pragma once
#include "high/high.h"
#include "low/other.h"
