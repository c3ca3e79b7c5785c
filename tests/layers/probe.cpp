// A source of the library under test that reaches for a header it may see,
// then for one it must not (see CMakeLists.txt).
#include PROBE_ALLOWED
#include PROBE_FORBIDDEN
