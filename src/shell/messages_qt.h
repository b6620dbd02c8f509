// Moved to common so every window can use it without depending on the shell.
#pragma once
#include "common/messages_qt.h"
