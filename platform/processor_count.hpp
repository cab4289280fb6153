#pragma once

namespace merovac {

// The processors this process may run on (its affinity where the system has one), at least 1.
int processorCount();

}  // namespace merovac
