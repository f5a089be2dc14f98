# Shared by the platform builds: GoogleTest built from Debian's sources with that build's
# compiler and flags (a prebuilt libgtest is built against the system's libstdc++ for Linux
# only), and the stage conventions of ./test (tests/stage.sh: skip_stage, need_debian_packages).
# Sourced, not run.

. "$(dirname "${BASH_SOURCE[0]}")/../stage.sh"

# build_gtest DIR JOBS CMAKE_ARGS...: GoogleTest from /usr/src/googletest, installed into DIR/install.
build_gtest() {
  local dir=$1 jobs=$2
  shift 2
  if [ ! -f "$dir/install/lib/cmake/GTest/GTestConfig.cmake" ]; then
    cmake -S /usr/src/googletest -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF \
      -DINSTALL_GTEST=ON -DCMAKE_INSTALL_PREFIX="$dir/install" "$@" >/dev/null
    cmake --build "$dir/build" -j "$jobs" >/dev/null
    cmake --install "$dir/build" >/dev/null
  fi
}
