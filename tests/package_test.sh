#!/bin/sh
# The installed program: `cmake --install` into a prefix, and the Debian package built by
# CPack from the build folder and unpacked with dpkg -x into a temporary root. The binary
# the package installs is run on pipes, and both manual pages are rendered by man.
#   package_test.sh BUILD_DIR CMAKE CPACK VERSION BUILT_BINARY
# Exits 77 (skipped) when dpkg-deb or man is not there (`.ci/deps test` installs both).
set -u
[ $# -eq 5 ] || { echo "usage: package_test.sh BUILD_DIR CMAKE CPACK VERSION BUILT_BINARY" >&2; exit 2; }
build=$1 cmake=$2 cpack=$3 version=$4 built=$5

for tool in dpkg dpkg-deb man; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed" >&2; exit 77; }
done

tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
# check DESCRIPTION COMMAND...: runs a test command, and counts a failure when it fails.
check() {
    what=$1
    shift
    "$@" || fail "$what"
}
show() {  # a file's text, for the failure report
    sed 's/^/    | /' "$1" >&2
}
lines() {  # the number of lines of a file, a last unterminated one included
    grep -c '' "$1"
}

# ---- cmake --install --------------------------------------------------------------------
if "$cmake" --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" 2>&1; then
    (cd "$tmp/prefix" && find . -type f | sort) >"$tmp/installed"
    printf '%s\n' ./bin/shindan ./share/man/ja/man1/shindan.1 ./share/man/man1/shindan.1 >"$tmp/wanted"
    cmp -s "$tmp/installed" "$tmp/wanted" || { fail "cmake --install: files"; show "$tmp/installed"; }
    check "cmake --install: bin/shindan is executable" test -x "$tmp/prefix/bin/shindan"
else
    fail "cmake --install"
    show "$tmp/install.log"
fi

# ---- The package ------------------------------------------------------------------------
if ! (cd "$build" && "$cpack" -G DEB -B "$tmp/pkg") >"$tmp/cpack.log" 2>&1; then
    fail "cpack -G DEB"
    show "$tmp/cpack.log"
    exit 1
fi
arch=$(dpkg --print-architecture)
deb=$tmp/pkg/shindan_${version}_$arch.deb
if [ ! -f "$deb" ]; then
    fail "no $(basename "$deb") among: $(cd "$tmp/pkg" && echo *.deb)"
    exit 1
fi

field() {
    dpkg-deb -f "$deb" "$1"
}
check "Package: $(field Package)" test "$(field Package)" = shindan
check "Version: $(field Version)" test "$(field Version)" = "$version"
check "Architecture: $(field Architecture)" test "$(field Architecture)" = "$arch"
for lib in libc6; do
    field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -Fxq "$lib" || fail "Depends lacks $lib: $(field Depends)"
done
check "Maintainer: $(field Maintainer)" expr "$(field Maintainer)" : '.* <[^ @]*@[^ @]*>$' >/dev/null
check "Section: $(field Section)" test -n "$(field Section)"
field Description >"$tmp/description"
check "Description: a synopsis and an extended description" test "$(lines "$tmp/description")" -ge 3
check "Description: synopsis names the subject" grep -q '^self-diagnosis of male sexual function' "$tmp/description"

root=$tmp/root
if ! dpkg -x "$deb" "$root"; then
    fail "dpkg -x"
    exit 1
fi
(cd "$root" && find . -type f | sort) >"$tmp/files"
printf '%s\n' ./usr/bin/shindan ./usr/share/man/ja/man1/shindan.1 ./usr/share/man/man1/shindan.1 >"$tmp/wanted"
cmp -s "$tmp/files" "$tmp/wanted" || { fail "package: files"; show "$tmp/files"; }
bin=$root/usr/bin/shindan
if [ ! -x "$bin" ]; then
    fail "usr/bin/shindan is not executable"
    exit 1
fi

# ---- The installed binary on pipes ------------------------------------------------------
printf 'zm' | "$bin" >"$tmp/out.zm" 2>"$tmp/err"
check "'zm' on a pipe: status $?" test $? -eq 0
check "'zm' on a pipe: nothing on stderr" test ! -s "$tmp/err"
printf '\033[?7h' >"$tmp/entry"
head -c 5 "$tmp/out.zm" | cmp -s - "$tmp/entry" || fail "'zm' on a pipe: output does not begin with ESC [?7h"

# A long run through every screen: the installed binary writes what the built one writes.
printf 'a1\r2\r3\r0\r1\r2\r3\r\r2 \rWwa9wbxmcmdmAzMm' >"$tmp/keys"
"$bin" <"$tmp/keys" >"$tmp/out.installed" 2>"$tmp/err"
check "long run, installed binary: status $?" test $? -eq 0
check "long run, installed binary: nothing on stderr" test ! -s "$tmp/err"
"$built" <"$tmp/keys" >"$tmp/out.built" 2>/dev/null
check "long run: installed and built binaries write the same bytes" cmp -s "$tmp/out.installed" "$tmp/out.built"
check "long run: more than the closing page was drawn" test "$(wc -c <"$tmp/out.installed")" -gt "$(wc -c <"$tmp/out.zm")"

# ---- Arguments --------------------------------------------------------------------------
"$bin" --version </dev/null >"$tmp/out" 2>"$tmp/err"
check "--version: status $?" test $? -eq 0
printf 'shindan %s\n' "$version" >"$tmp/wanted"
cmp -s "$tmp/out" "$tmp/wanted" || { fail "--version output"; show "$tmp/out"; }
check "--version: nothing on stderr" test ! -s "$tmp/err"
if [ -w /dev/full ]; then
    "$bin" --version </dev/null >/dev/full 2>"$tmp/err"
    check "--version on a full disk: status $?" test $? -eq 1
    check "--version on a full disk: one line on stderr" test "$(lines "$tmp/err")" -eq 1
    check "--version on a full disk: the report" grep -q '^shindan: cannot write to standard output: ' "$tmp/err"
fi
# --help and a wrong argument, as the installed program answers them (binary_tests has
# every case on the built one).
"$bin" --help </dev/null >"$tmp/out" 2>"$tmp/err"
check "--help: status $?" test $? -eq 0
check "--help: nothing on stderr" test ! -s "$tmp/err"
check "--help: the usage line first" test "$(head -n 1 "$tmp/out")" = 'usage: shindan [--help | --version]'
check "--help: where the manual is" grep -q '^Manual: man shindan' "$tmp/out"
"$bin" --bogus </dev/null >"$tmp/out" 2>"$tmp/err"
check "--bogus: status $?" test $? -eq 2
check "--bogus: nothing on stdout" test ! -s "$tmp/out"
printf '%s\n' "shindan: unknown argument '--bogus'" 'usage: shindan [--help | --version]' >"$tmp/wanted"
cmp -s "$tmp/err" "$tmp/wanted" || { fail "--bogus: stderr"; show "$tmp/err"; }

# ---- The manual pages -------------------------------------------------------------------
for page in man1/shindan.1:'EXIT STATUS' ja/man1/shindan.1:'終了ステータス'; do
    file=$root/usr/share/man/${page%%:*}
    heading=${page#*:}
    LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat PAGER=cat man --warnings -l "$file" >"$tmp/out" 2>"$tmp/err"
    check "man $page: status $?" test $? -eq 0
    [ -s "$tmp/err" ] && { fail "man --warnings -l $page: warnings"; show "$tmp/err"; }
    check "man $page: section $heading" grep -q "^$heading\$" "$tmp/out"
    check "man $page: names version $version" grep -q "shindan $version " "$tmp/out"
    check "man $page: no line wider than 80 columns" test "$(LC_ALL=C.UTF-8 wc -L <"$tmp/out")" -le 80
done

if [ "$failures" -ne 0 ]; then
    echo "$failures failed" >&2
    exit 1
fi
echo "package $(basename "$deb"): all checks passed"
