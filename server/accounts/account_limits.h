#pragma once

namespace pilo::server {

// How often codes may be asked for and logins may fail; 0 turns a limit off.
struct AccountLimits {
    int codeIntervalSeconds = 60;  // per phone and per device
    int codesPerDay = 10;          // per phone and per device; ten times that per address
    int failedLoginsPerHour = 10;  // per device; ten times that per address

    static AccountLimits none() { return {0, 0, 0}; }
};

}  // namespace pilo::server
