// The bridge's test hooks now live beside their definitions (toolkit/tk/test_hooks.hpp); this name
// stays for the tests that still include it.
#pragma once

#include "toolkit/tk/test_hooks.hpp"
