// Boost.JSON compiled into the fuzz target itself, so that the parser is
// instrumented too and the fuzzer can steer through it.
#include <boost/json/src.hpp>
