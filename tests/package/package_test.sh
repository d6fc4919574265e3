#!/usr/bin/env bash
# The install, the Debian package and the source tarball, from a configured build directory:
# cmake --install into a scratch prefix; cpack -G DEB, checked by lintian, unpacked with
# dpkg-deb -x, its program run (--version, --check on the bundled examples), its manual page
# shown with man -l (its version and date in the footer) and checked by mandoc -T lint, its
# copyright file and changelog read, the completions of bash, zsh and fish asked for options
# and directories; the source tarball built and its program run.
# Usage: package_test.sh BUILD_DIR SOURCE_DIR. Ends with "package_test: N passed, N failed".
set -uo pipefail
build=$(readlink -f "$1")
src=$(readlink -f "$2")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zorv-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
passed=0 failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
check() {
  local what=$1
  shift
  if "$@"; then passed=$((passed + 1)); else fail "$what"; fi
}
finish() {
  echo "package_test: $passed passed, $failures failed"
  [ "$failures" -eq 0 ]
  exit
}
installed=(bin/zorvcfg share/man/man1/zorvcfg.1.gz share/doc/zorvcfg/copyright
  share/doc/zorvcfg/changelog.gz share/bash-completion/completions/zorvcfg
  share/zsh/vendor-completions/_zorvcfg share/fish/vendor_completions.d/zorvcfg.fish)

# The prefix as a fresh Debian has /usr/local (base-files makes these directories).
prefix=$scratch/prefix
mkdir -p "$prefix"/{bin,etc,games,include,lib,sbin,src,share/man}
before=$(cd "$prefix" && find . | sort)
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install"
for f in "${installed[@]}"; do
  check "installed: $f" test -f "$prefix/$f"
done
check "the install manifest names each installed file" \
  test "$(grep -c "^$prefix/" "$build/install_manifest.txt")" = "${#installed[@]}"
# The README's removal lines, from the one with the manifest to the end of their block, run on
# the prefix: what the install wrote and made is gone, and nothing else.
removal=$(sed -n "/^xargs -d '\\\\n' rm -f < build\/install_manifest.txt\$/,/^\$/p" "$src/README.md")
check "the README has the removal lines after the install" test -n "$removal"
(sed "s|/usr/local|$prefix|g; s|build/install_manifest.txt|$build/install_manifest.txt|" <<<"$removal" |
   bash -e) || fail "the README's removal lines"
changed=$(diff <(echo "$before") <(cd "$prefix" && find . | sort) | sed -n 's/^\([<>]\) /\1/p')
check "the README's removal lines leave the prefix as before the install (< gone, > left: $(head -3 <<<"$changed"))" \
  test -z "$changed"

# ---- The Debian package
rm -f "$build"/zorvcfg_*.deb
(cd "$build" && cpack -G DEB >/dev/null) || fail "cpack -G DEB"
deb=$(ls "$build"/zorvcfg_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { fail "no package built"; finish; }
version=$(dpkg-deb -f "$deb" Version)
depends=$(dpkg-deb -f "$deb" Depends)
check "package name" test "$(dpkg-deb -f "$deb" Package)" = zorvcfg
check "version $version is the project's" grep -q "project(zorvcfg VERSION $version " "$src/CMakeLists.txt"
check "depends on the C library and ncursesw: $depends" grep -q 'libc6.*libncursesw6' <<<"$depends"
check "the shared C++ run-time is a dependency: $depends" grep -q 'libstdc++6' <<<"$depends"
check "recommends bash-completion" test "$(dpkg-deb -f "$deb" Recommends)" = bash-completion

# lintian: no error and no warning; the informational and pedantic tags are shown.
tags=$(lintian --pedantic --display-info "$deb" 2>&1 | grep -v 'running with root privileges')
check "lintian: no error or warning ($(grep -c '^[EW]:' <<<"$tags") found)" \
  test -z "$(grep '^[EW]:' <<<"$tags")"
[ -z "$tags" ] || echo "lintian: $tags" | sed '2,$s/^/         /'

dpkg-deb -x "$deb" "$scratch/root"
root=$scratch/root
program=$root/usr/bin/zorvcfg
for f in "${installed[@]}"; do
  check "in the package: /usr/$f" test -f "$root/usr/$f"
done
check "the program needs libstdc++.so.6" grep -q 'NEEDED.*libstdc++\.so\.6' <<<"$(readelf -d "$program")"
out=$(env -u TERM "$program" --version </dev/null)
check "unpacked --version says $version first (got: $out)" test "$(head -1 <<<"$out")" = "zorvcfg $version"
copyright=$(grep -m1 '^Copyright (c) ' "$src/LICENSE")
check "--version names the copyright of LICENSE ($copyright) and the MIT licence" \
  test "$(sed -n 2p <<<"$out")" = "$copyright" -a -n "$(grep 'MIT License' <<<"$out")"
out=$(cd "$src/examples" && env -u TERM "$program" --check </dev/null)
check "unpacked --check on the examples finds nothing (got: $out)" grep -q '^no findings' <<<"$out"

manual=$(LC_ALL=C MANWIDTH=80 MANPAGER=cat man -l "$root/usr/share/man/man1/zorvcfg.1.gz" 2>&1)
check "man -l shows the manual page" grep -q '^SYNOPSIS' <<<"$manual"
check "the manual page has the synopsis with DIR" grep -q 'zorvcfg \[--check | --diff\] \[--\] \[DIR\]' <<<"$manual"
check "the manual page explains --check" grep -q -- '--check' <<<"$manual"
check "the manual page's footer names version $version (got: $(tail -1 <<<"$manual"))" \
  grep -qE "^ZORV Configure $version +[0-9]{4}-[0-9]{2}-[0-9]{2} +ZORVCFG\(1\)$" <<<"$(tail -1 <<<"$manual")"
lint=$(mandoc -T lint -W warning "$src/doc/zorvcfg.1" 2>&1)
check "mandoc -T lint: no warning on the manual page ($lint)" test -z "$lint"

# The copyright file: Debian's machine-readable form, with the licence text of LICENSE.
copyright_file=$root/usr/share/doc/zorvcfg/copyright
check "copyright: machine-readable format" \
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright_file"
check "copyright: Files: * under the Expat (MIT) licence" \
  test "$(grep -A2 -x 'Files: \*' "$copyright_file" | sed -n 3p)" = 'License: Expat'
check "copyright: the holder of LICENSE" grep -qx "Copyright: ${copyright#Copyright (c) }" "$copyright_file"
check "copyright: the licence text of LICENSE" cmp -s \
  <(sed -n '/^License: Expat$/,$p' "$copyright_file" | sed '1d; s/^ //; s/^\.$//') \
  <(sed -n '/^Permission /,$p' "$src/LICENSE")
# The changelog: its newest entry is this version, as is CHANGELOG.md's.
newest=$(zcat "$root/usr/share/doc/zorvcfg/changelog.gz" | head -1)
check "changelog.gz starts with zorvcfg ($version) (got: $newest)" grep -q "^zorvcfg ($version) " <<<"$newest"
check "CHANGELOG.md starts with $version" \
  grep -q "^## $version " <<<"$(grep -m1 '^## ' "$src/CHANGELOG.md")"

# ---- The completions of the package: options with what they do, --drive's letter and
# directory, the names of the settings after --get, --set and --unset (a DIR's player entries
# among them, from the unpacked program), directories (and ZORV.CFG in one), nothing after --.
mkdir -p "$scratch/cwd/dosdir/sub" "$scratch/cwd/other" "$scratch/cwd/zdir"
touch "$scratch/cwd/dosdir/zorv.cfg" "$scratch/cwd/dosdir/notes.txt"
printf '[MOD]\r\nMASK=M\r\n' >"$scratch/cwd/zdir/ZORV.FMT"
printf '[Hux Player]\r\nPLAYER=C:\\HUX.EXE\r\n[Mod]\r\n' >"$scratch/cwd/zdir/ZORV.CFG"
# bash: as bash calls the function, with the words split at "=" as bash splits them.
got=$(cd "$scratch/cwd" && PATH=$root/usr/bin:$PATH bash -c '
  . "$1"
  complete_line() { # LINE: what _zorvcfg offers at the end of LINE
    local line=$1 word=${1##*[ =]}
    COMP_LINE=$line COMP_POINT=${#line}
    read -ra COMP_WORDS <<<"${line//=/ = }"
    [[ $line == *[\ =] ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _zorvcfg zorvcfg "$word" "${COMP_WORDS[COMP_CWORD - 1]}"
    echo "[${COMPREPLY[*]}]"
  }
  complete_line "zorvcfg --ch"
  complete_line "zorvcfg --dr"
  complete_line "zorvcfg --drive c"
  complete_line "zorvcfg --drive C=do"
  complete_line "zorvcfg --check do"
  complete_line "zorvcfg dosdir/"
  complete_line "zorvcfg -- --"
  complete_line "zorvcfg --get USE_Z"
  complete_line "zorvcfg --set USE_Z"
  complete_line "zorvcfg zdir --unset "
  complete_line "zorvcfg zdir --get \\[Hux\\ Player\\].PL"' _ "$root/usr/share/bash-completion/completions/zorvcfg" 2>&1)
check "bash completion: --check; --dry-run --drive --drives; C=; dosdir; dosdir; sub and zorv.cfg; nothing after --; USE_ZIP USE_ZOO; the same with =; zdir's entries; one key of an entry (got: $got)" \
  test "$got" = $'[--check]\n[--dry-run --drive --drives]\n[C=]\n[dosdir]\n[dosdir]\n[dosdir/sub dosdir/zorv.cfg]\n[]\n[USE_ZIP USE_ZOO]\n[USE_ZIP= USE_ZOO=]\n[\\[Hux\\ Player\\] \\[Mod\\]]\n[Player\\].PLAYER]'

# zsh: Tab in an interactive zsh on a pseudo-terminal, the package's directory in fpath.
got=$(PATH=$root/usr/bin:$PATH zsh -f "$src/tests/package/zsh_complete.zsh" "$root/usr/share/zsh/vendor-completions" \
  "$scratch/cwd" 'zorvcfg --' 'zorvcfg --ch' 'zorvcfg --drive c' 'zorvcfg --drive C=do' \
  'zorvcfg dosdir/' 'zorvcfg -- --' 'zorvcfg --set USE_Z' 'zorvcfg zdir --unset \[H' 2>&1)
for option in check diff list get set unset dry-run names drive drives keytest help version; do
  check "zsh completion: --$option with what it does" grep -qE -- "^--$option +-- [a-z]" <<<"$got"
done
check "zsh completion: --ch becomes --check" grep -qx -- '== zorvcfg --check ' <<<"$got"
check "zsh completion: --drive c becomes C=" grep -qx -- '== zorvcfg --drive C=' <<<"$got"
check "zsh completion: --drive C=do becomes C=dosdir/" grep -qx -- '== zorvcfg --drive C=dosdir/' <<<"$got"
check "zsh completion: dosdir/ offers sub and zorv.cfg, not notes.txt (got: $got)" \
  test "$(sed -n '/^== zorvcfg --drive C=dosdir\/$/,/^== zorvcfg dosdir\/$/p' <<<"$got" | sed '1d;$d' | sort -u | tr '\n' ' ')" = 'sub zorv.cfg '
check "zsh completion: nothing after --" \
  test "$(grep -A1 -x -- '== zorvcfg dosdir/' <<<"$got" | sed -n 2p)" = '== zorvcfg -- --'
check "zsh completion: --set USE_Z offers USE_ZIP and USE_ZOO (got: $got)" \
  test "$(sed -n '/^== zorvcfg -- --$/,/^== zorvcfg --set USE_Z$/p' <<<"$got" | sed '1d;$d' | tr '\n' ' ')" = 'USE_ZIP USE_ZOO '
check "zsh completion: zdir --unset \\[H becomes its entry, quoted" grep -qxF -- '== zorvcfg zdir --unset \[Hux\ Player\] ' <<<"$got"

# fish: complete -C, the package's directory in fish_complete_path (fish loads the completion
# of a command on PATH by its name).
fish_complete() {
  (cd "$scratch/cwd" && PATH=$root/usr/bin:$PATH fish --no-config -c \
    "set -p fish_complete_path $root/usr/share/fish/vendor_completions.d; complete -C '$1'" 2>&1)
}
got=$(fish_complete 'zorvcfg --')
for option in check diff list get set unset dry-run names drive drives keytest help version; do
  check "fish completion: --$option with what it does" grep -qE -- "^--$option"$'\t''[A-Z]' <<<"$got"
done
check "fish completion: --drive offers C=" grep -q '^C=' <<<"$(fish_complete 'zorvcfg --drive ')"
check "fish completion: --drive C=do gives C=dosdir/" grep -q '^C=dosdir/' <<<"$(fish_complete 'zorvcfg --drive C=do')"
got=$(fish_complete 'zorvcfg dosdir/' | cut -f1 | sort | tr '\n' ' ')
check "fish completion: dosdir/ offers sub and zorv.cfg (got: $got)" test "$got" = 'dosdir/sub/ dosdir/zorv.cfg '
check "fish completion: no option after --" test -z "$(fish_complete 'zorvcfg -- --')"
got=$(fish_complete 'zorvcfg --set USE_Z' | cut -f1 | tr '\n' ' ')
check "fish completion: --set USE_Z offers USE_ZIP= and USE_ZOO= (got: $got)" test "$got" = 'USE_ZIP= USE_ZOO= '
got=$(fish_complete 'zorvcfg zdir --unset ' | cut -f1 | tr '\n' ' ')
check "fish completion: zdir --unset offers its entries (got: $got)" test "$got" = '[Hux Player] [Mod] '

# ---- The source tarball: no build tree, node package or git file inside; it builds.
rm -f "$build"/zorvcfg-*.tar.gz
(cd "$build" && cpack --config CPackSourceConfig.cmake >/dev/null) || fail "cpack --config CPackSourceConfig.cmake"
tarball=$build/zorvcfg-$version.tar.gz
if [ -f "$tarball" ]; then
  files=$(tar -tzf "$tarball")
  check "the tarball holds zorvcfg-$version/ alone" test -z "$(grep -v "^zorvcfg-$version/" <<<"$files")"
  unwanted=$(grep -E "^zorvcfg-$version/build[^/]*/|/(node_modules|__pycache__)/|/\.git(/|\$)" <<<"$files")
  check "the tarball holds no build tree, node package or git file ($(head -3 <<<"$unwanted"))" \
    test -z "$unwanted"
  if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    lost=$(git -C "$src" ls-files | while read -r f; do
      [ -e "$src/$f" ] && ! grep -qxF "zorvcfg-$version/$f" <<<"$files" && echo "$f"; done)
    check "the tarball holds every file of the repository (lacking: $(head -3 <<<"$lost"))" test -z "$lost"
  fi
  mkdir "$scratch/source"
  tar -xzf "$tarball" -C "$scratch/source"
  tree=$scratch/source/zorvcfg-$version
  # As a user builds it from the tarball: its release preset.
  if (cd "$tree" && cmake --preset release && cmake --build --preset release -j"$(nproc 2>/dev/null || echo 2)") >"$scratch/source.log" 2>&1; then
    out=$(env -u TERM "$tree/build-release/zorvcfg" --version </dev/null | head -1)
    check "the program built from the tarball says zorvcfg $version (got: $out)" test "$out" = "zorvcfg $version"
  else
    fail "the tarball does not build:"
    tail -20 "$scratch/source.log" >&2
  fi
else
  fail "no source tarball $tarball"
fi
finish
