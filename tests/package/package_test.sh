#!/usr/bin/env bash
# The install and the Debian package, from a configured build directory: cmake --install
# into a scratch prefix, cpack -G DEB, the package unpacked with dpkg-deb -x, its program run
# (--version, --check on the bundled examples), its manual page shown with man -l, its bash
# completion asked for the options. Usage: package_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(readlink -f "$1")
src=$(readlink -f "$2")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zorv-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
check() { local what=$1; shift; "$@" || fail "$what"; }

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null || fail "cmake --install"
for f in bin/zorvcfg share/man/man1/zorvcfg.1.gz share/bash-completion/completions/zorvcfg; do
  check "installed: $f" test -f "$scratch/prefix/$f"
done

rm -f "$build"/zorvcfg_*.deb
(cd "$build" && cpack -G DEB >/dev/null) || fail "cpack -G DEB"
deb=$(ls "$build"/zorvcfg_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { echo "FAIL: no package built" >&2; exit 1; }
version=$(dpkg-deb -f "$deb" Version)
depends=$(dpkg-deb -f "$deb" Depends)
check "package name" test "$(dpkg-deb -f "$deb" Package)" = zorvcfg
check "depends on the C library and ncursesw: $depends" grep -q 'libc6.*libncursesw6' <<<"$depends"
check "the shared C++ run-time is a dependency: $depends" grep -q 'libstdc++6' <<<"$depends"

dpkg-deb -x "$deb" "$scratch/root"
program="$scratch/root/usr/bin/zorvcfg"
out=$(env -u TERM "$program" --version </dev/null)
check "unpacked --version says $version first (got: $out)" test "$(head -1 <<<"$out")" = "zorvcfg $version"
out=$(cd "$src/examples" && env -u TERM "$program" --check </dev/null)
check "unpacked --check on the examples finds nothing (got: $out)" grep -q '^no findings' <<<"$out"

manual=$(LC_ALL=C MANWIDTH=80 MANPAGER=cat man -l "$scratch/root/usr/share/man/man1/zorvcfg.1.gz" 2>&1)
check "man -l shows the manual page" grep -q '^SYNOPSIS' <<<"$manual"
check "the manual page has the synopsis with DIR" grep -q 'zorvcfg \[--check | --diff\] \[--\] \[DIR\]' <<<"$manual"
check "the manual page explains --check" grep -q -- '--check' <<<"$manual"

# The completion offers the options, and directories after them.
mkdir -p "$scratch/cwd/dosdir"
got=$(cd "$scratch/cwd" && bash -c '
  . "$1"
  COMP_WORDS=(zorvcfg --ch); COMP_CWORD=1; _zorvcfg; echo "${COMPREPLY[*]}"
  COMP_WORDS=(zorvcfg --check do); COMP_CWORD=2; _zorvcfg; echo "${COMPREPLY[*]}"
  COMP_WORDS=(zorvcfg -- --); COMP_CWORD=2; _zorvcfg; echo "[${COMPREPLY[*]}]"' _ \
  "$scratch/root/usr/share/bash-completion/completions/zorvcfg" 2>&1)
check "completion: --ch gives --check, do gives dosdir, nothing after -- (got: $got)" \
  test "$got" = $'--check\ndosdir\n[]'

if [ "$failures" -gt 0 ]; then
  echo "package_test: $failures check(s) failed" >&2
  exit 1
fi
echo "package_test: passed ($(basename "$deb"), Depends: $depends)"
