// Its own subsystem's header: allowed.
#pragma once
