// The unit that builds the test programs' precompiled header (CMakeLists.txt).
