# Shared by the platform builds: installing what a build needs, and GoogleTest built from
# Debian's sources with that build's compiler and flags (a prebuilt libgtest is built against
# the system's libstdc++ for Linux only). Sourced, not run.

# Installs the Debian packages named when missing; exits 77, naming them, where that cannot be
# done (not Debian, not root and no sudo, or apt-get failing).
ensure_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then sudo=(sudo -n); else
      echo "skipped: needs the Debian packages ${missing[*]} (not root, no sudo to install them)"; exit 77
    fi
  fi
  if ! command -v apt-get >/dev/null 2>&1; then
    echo "skipped: needs the Debian packages ${missing[*]} (no apt-get here)"; exit 77
  fi
  echo "installing: ${missing[*]}"
  "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=300 update -qq >/dev/null 2>&1 || true
  if ! "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y -qq \
      --no-install-recommends "${missing[@]}" >/dev/null; then
    echo "skipped: could not install the Debian packages ${missing[*]}"; exit 77
  fi
}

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
