# Sourced by the run, test and benchmark commands: the Debian packages they need.
#
#   need_packages PACKAGE...
#
# checks them all before any work. As root the missing ones are installed (apt-get, naming
# them, then its progress in a few lines; NEED_NOTE, if set, is said beside them: how long a
# first run takes). As another user nothing is changed: the one command that installs every
# missing package is printed, to be run as root, and the script stops.

# What the build of the program needs, and what each step of the tests needs beside it.
needs_build=(cmake g++ ninja-build libncurses-dev)
needs_tests=(libgtest-dev tmux python3 procps patch dosbox) # unit and end-to-end tests (patch applies a raw --diff; dosbox is the drive map's oracle)
needs_package=(dpkg-dev file man-db mandoc lintian zsh fish)  # the package test
needs_fuzz=(clang libclang-rt-dev)                         # the fuzz targets (libFuzzer)

need_packages() {
  local missing=() pkg log
  for pkg in "$@"; do
    case " ${missing[*]} " in *" $pkg "*) continue ;; esac
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local command="apt-get update && apt-get install -y ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "$(basename "$0") needs ${#missing[@]} Debian packages that are not installed. As root:" >&2
    echo "  $command" >&2
    exit 1
  fi
  echo "Installing ${#missing[@]} Debian packages${NEED_NOTE:+ ($NEED_NOTE)}: ${missing[*]}" >&2
  log=$(mktemp "${TMPDIR:-/tmp}/zorv-apt.XXXXXX")
  local start=$SECONDS
  echo "  apt-get update" >&2
  # apt's own output goes to the log; its status lines (fd 3) to apt_progress, which ends with
  # apt's exit status (the last line, "end:STATUS").
  if ! (export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq >"$log" 2>&1 &&
          apt-get install -y -qq -o APT::Status-Fd=3 "${missing[@]}" 3>&1 >>"$log" 2>&1
        echo "end:$?") | apt_progress; then
    tail -20 "$log" >&2
    echo "error: could not install them; the command was: $command" >&2
    rm -f "$log"
    exit 1
  fi
  echo "  installed in $((SECONDS - start)) s" >&2
  rm -f "$log"
}
# apt_progress: apt's status lines (APT::Status-Fd) in, a line for each phase out, with a mark
# at each quarter: "  downloading: 25% 50% 75% 100%". Returns the status of the "end:" line.
apt_progress() {
  local line phase="" name percent shown=0
  while IFS= read -r line; do
    case $line in
      end:*) [ -z "$phase" ] || echo >&2; return "${line#end:}" ;;
      dlstatus:*) name=downloading ;;
      pmstatus:*) name=installing ;;
      *) continue ;;
    esac
    [[ $line =~ :([0-9]+)(\.[0-9]*)?:[^:]*$ ]] || continue
    percent=${BASH_REMATCH[1]}
    if [ "$name" != "$phase" ]; then
      [ -z "$phase" ] || echo >&2
      printf '  %s:' "$name" >&2
      phase=$name shown=0
    fi
    while [ $((shown + 25)) -le "$percent" ]; do
      shown=$((shown + 25))
      printf ' %d%%' "$shown" >&2
    done
  done
  [ -z "$phase" ] || echo >&2
  return 1
}
jobs_for_build() { nproc 2>/dev/null || echo 2; }
