/*
 * Defines the two atomic switches, both off at process start.
 */
#include "app/flags.hpp"

namespace run {

std::atomic<bool> ACCEPT{false};
std::atomic<bool> QUITTING{false};

}  // namespace run
