# Sourced by the stage scripts of ./test (bash). A stage that cannot run here exits 77 after
# writing why, one line, to the file named by $KELP_SKIP_REASON (when set) and to standard
# output; ./test lists every such stage and its reason at the end. Any other nonzero status is a
# failure. A script in another language follows the same rule.

# skip_stage REASON...: reports the skip and ends the script.
skip_stage() {
  echo "SKIPPED: $*"
  if [[ -n ${KELP_SKIP_REASON:-} ]]; then printf '%s\n' "$*" >"$KELP_SKIP_REASON"; fi
  exit 77
}

# need_debian_packages PACKAGE...: installs the packages that are missing (as root, or through
# sudo), waiting up to KELP_APT_LOCK_TIMEOUT seconds (default 300) for another package manager
# to release its lock; skips the stage, saying why, where they cannot be had.
need_debian_packages() {
  if [[ ! -f /etc/debian_version ]] || ! command -v apt-get >/dev/null; then
    skip_stage "not a Debian system (needs the Debian packages $*)"
  fi
  local missing=() p
  for p in "$@"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
  ((${#missing[@]})) || return 0
  local sudo=()
  if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || skip_stage "${missing[*]} missing, and neither root nor sudo to install them"
    sudo=(sudo)
  fi
  local lock=(-o "DPkg::Lock::Timeout=${KELP_APT_LOCK_TIMEOUT:-300}") log
  log=$(mktemp)
  echo "installing ${missing[*]}"
  "${sudo[@]}" apt-get "${lock[@]}" update -qq >/dev/null 2>"$log" || true
  if ! "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "${lock[@]}" install -y -qq --no-install-recommends \
       "${missing[@]}" >/dev/null 2>>"$log"; then
    local why
    why=$(grep -v '^W: ' "$log" | tail -n 1)
    rm -f "$log"
    skip_stage "could not install ${missing[*]}${why:+ ($why)}"
  fi
  rm -f "$log"
}
