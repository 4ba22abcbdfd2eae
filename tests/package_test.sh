#!/bin/sh
# The installed program: `cmake --install --strip` into a prefix, and the Debian package
# built by CPack from the build folder (under a umask of 077, which must not show in the
# package), checked by lintian and unpacked with dpkg -x into a temporary root. The binary
# the package installs is run on pipes, and both manual pages are rendered by man, the
# Japanese one also under a ja_JP.UTF-8 locale made here with localedef. The packaged
# binary carries the distribution's hardening (hardening-check, from devscripts).
#   package_test.sh BUILD_DIR CMAKE CPACK VERSION BUILT_BINARY HARDENED CONTROL_FLOW
# HARDENED is 1 when the build has the hardening flags (a sanitizer build has not), and
# only then are they looked for. CONTROL_FLOW is what the build found of control-flow
# protection (cmake/hardening.cmake): "marked", the program carries it; "objects", the
# program's own objects do but the toolchain's start files do not, so the program is not
# marked (Debian 12); "none".
# Exits 77 (skipped) when one of the tools below is not there (`.ci/deps test` installs
# them all).
set -u
[ $# -eq 7 ] || { echo "usage: package_test.sh BUILD_DIR CMAKE CPACK VERSION BUILT_BINARY HARDENED CONTROL_FLOW" >&2; exit 2; }
build=$1 cmake=$2 cpack=$3 version=$4 built=$5 hardened=$6 control_flow=$7
source_dir=$(cd "$(dirname "$0")/.." && pwd)

for tool in dpkg dpkg-deb dpkg-parsechangelog man lintian localedef readelf gzip hardening-check; do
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
# stripped FILE: the program carries no symbol table.
stripped() {
    readelf -S -W "$1" >"$tmp/sections" && ! grep -q ' \.symtab ' "$tmp/sections"
}
# gzip_n FILE: a gzip file whose header holds neither a file name nor a time stamp (gzip -n).
gzip_n() {
    gzip -t "$1" && set -- $(od -An -tu1 -N8 "$1") && [ $(($4 & 8)) -eq 0 ] && [ "$5$6$7$8" = 0000 ]
}
installed_files='bin/shindan
share/doc/shindan/changelog.gz
share/doc/shindan/copyright
share/locale/ja/LC_MESSAGES/shindan.mo
share/man/ja/man1/shindan.1.gz
share/man/man1/shindan.1.gz'

# ---- cmake --install --------------------------------------------------------------------
if "$cmake" --install "$build" --prefix "$tmp/prefix" --strip >"$tmp/install.log" 2>&1; then
    (cd "$tmp/prefix" && find . -type f | sed 's|^\./||' | sort) >"$tmp/installed"
    printf '%s\n' "$installed_files" >"$tmp/wanted"
    cmp -s "$tmp/installed" "$tmp/wanted" || { fail "cmake --install: files"; show "$tmp/installed"; }
    check "cmake --install: bin/shindan is executable" test -x "$tmp/prefix/bin/shindan"
    check "cmake --install --strip: bin/shindan is stripped" stripped "$tmp/prefix/bin/shindan"
else
    fail "cmake --install"
    show "$tmp/install.log"
fi

# ---- The package ------------------------------------------------------------------------
if ! (umask 077 && cd "$build" && "$cpack" -G DEB -B "$tmp/pkg") >"$tmp/cpack.log" 2>&1; then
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
# The maintainer is the one a distributor sets in the cache.
maintainer=$(sed -n 's/^SHINDAN_MAINTAINER:[A-Z]*=//p' "$build/CMakeCache.txt")
check "Maintainer: $(field Maintainer)" expr "$(field Maintainer)" : '.* <[^ @]*@[^ @]*>$' >/dev/null
check "Maintainer '$(field Maintainer)' is SHINDAN_MAINTAINER '$maintainer'" test "$(field Maintainer)" = "$maintainer"
check "Section: $(field Section)" test -n "$(field Section)"
field Description >"$tmp/description"
check "Description: a synopsis and an extended description" test "$(lines "$tmp/description")" -ge 3
check "Description: synopsis names the subject" grep -q '^self-diagnosis of male sexual function' "$tmp/description"
check "Description: names the three character sets" grep -q 'UTF-8, Shift-JIS or EUC-JP' "$tmp/description"
# Read as one text, since the lines may break anywhere.
tr -s ' \n' '  ' <"$tmp/description" >"$tmp/description.text"
check "Description: the result is not a medical diagnosis" \
    grep -q 'The result is a rough self-assessment, not a medical diagnosis' "$tmp/description.text"

# What Debian's own checker says; its warnings and notes are shown, errors and any tag on
# hardening fail.
if ! lintian --fail-on error --display-info "$deb" >"$tmp/lintian" 2>&1; then
    fail "lintian: errors"
    show "$tmp/lintian"
elif [ "$hardened" = 1 ] && grep -q ' hardening-' "$tmp/lintian"; then
    fail "lintian: hardening"
    show "$tmp/lintian"
elif grep -q '^[EWI]: ' "$tmp/lintian"; then
    echo "lintian reports:" >&2
    show "$tmp/lintian"
fi

# Every entry's type, mode and owner as the package holds them: the packager's umask of
# 077 does not show.
dpkg-deb --fsys-tarfile "$deb" | tar -tvf - >"$tmp/listing"
awk '{ name = $6; sub(/^\.\//, "", name); sub(/\/$/, "", name); print $1, $2, name }' "$tmp/listing" |
    sort -k3 >"$tmp/modes"
{
    for dir in usr usr/bin usr/share usr/share/doc usr/share/doc/shindan usr/share/locale \
               usr/share/locale/ja usr/share/locale/ja/LC_MESSAGES usr/share/man \
               usr/share/man/ja usr/share/man/ja/man1 usr/share/man/man1; do
        echo "drwxr-xr-x root/root $dir"
    done
    printf '%s\n' "$installed_files" | sed 's|^|usr/|' | while read -r file; do
        case $file in
        usr/bin/*) echo "-rwxr-xr-x root/root $file" ;;
        *) echo "-rw-r--r-- root/root $file" ;;
        esac
    done
} | sort -k3 >"$tmp/wanted"
cmp -s "$tmp/modes" "$tmp/wanted" || { fail "package: entries, modes and owners"; show "$tmp/modes"; }

root=$tmp/root
if ! dpkg -x "$deb" "$root"; then
    fail "dpkg -x"
    exit 1
fi
bin=$root/usr/bin/shindan
if [ ! -x "$bin" ]; then
    fail "usr/bin/shindan is not executable"
    exit 1
fi
check "package: usr/bin/shindan is stripped" stripped "$bin"
# PIE, full RELRO with immediate binding, fortified functions, the stack protector, the
# stack-clash protection; and the control-flow marking where the toolchain lets the linker
# keep it.
# unmarked FILE...: the files (programs, objects, archives' members) that lack the
# control-flow marking. readelf names each member of an archive, not a file alone.
unmarked() {
    for file; do
        readelf -n -W "$file" 2>/dev/null | awk -v file="$file" '
            /^File: / { if (name != "" && !marked) print name; name = $2; marked = 0; next }
            /x86 feature: IBT, SHSTK/ { marked = 1 }
            END { if (!marked) print (name != "" ? name : file) }'
    done
}
if [ "$hardened" != 1 ]; then
    echo "note: a build without the hardening flags (a sanitizer build): not checked for them" >&2
else
    if [ "$control_flow" = marked ]; then
        hardening-check "$bin" >"$tmp/hardening" 2>&1
    else
        hardening-check --nocfprotection "$bin" >"$tmp/hardening" 2>&1
    fi || { fail "package: usr/bin/shindan lacks hardening"; show "$tmp/hardening"; }
    if [ "$control_flow" = objects ]; then
        # The program's own code is compiled for it; the program is not marked, as the build
        # found, so a toolchain that keeps the marking shows here as a change.
        set -- "$build"/libshindan_*.a "$build"/CMakeFiles/shindan.dir/shell/*.o
        unmarked "$@" >"$tmp/unmarked"
        check "the program's objects are compiled for control-flow protection" test ! -s "$tmp/unmarked"
        [ -s "$tmp/unmarked" ] && show "$tmp/unmarked"
        check "usr/bin/shindan is not marked for control-flow protection, as the build found" \
            test -n "$(unmarked "$bin")"
    fi
fi
for gz in usr/share/man/man1/shindan.1.gz usr/share/man/ja/man1/shindan.1.gz usr/share/doc/shindan/changelog.gz; do
    check "$gz: gzip -n, no name or time stamp" gzip_n "$root/$gz"
done

# The copyright file: the machine-readable format, with the licence text of LICENSE.
copyright=$root/usr/share/doc/shindan/copyright
check "copyright: machine-readable format" \
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright"
check "copyright: 2026 shindan authors" grep -qx 'Copyright: 2026 shindan authors' "$copyright"
check "copyright: the MIT (Expat) licence" grep -qx 'License: Expat' "$copyright"
sed -n '/^License: Expat$/,$p' "$copyright" | sed '1d; s/^ //; s/^\.$//' >"$tmp/terms"
sed '1,4d' "$source_dir/LICENSE" >"$tmp/wanted"
cmp -s "$tmp/terms" "$tmp/wanted" || { fail "copyright: licence text differs from LICENSE"; show "$tmp/terms"; }
check "LICENSE: the MIT licence of 2026 shindan authors" \
    test "$(sed -n 1p "$source_dir/LICENSE")|$(sed -n 3p "$source_dir/LICENSE")" = "MIT License|Copyright (c) 2026 shindan authors"

# The changelog: a Debian changelog whose latest entry is this version, signed by the
# package's maintainer.
zcat "$root/usr/share/doc/shindan/changelog.gz" >"$tmp/changelog"
check "changelog: latest version $(dpkg-parsechangelog -l "$tmp/changelog" -S Version)" \
    test "$(dpkg-parsechangelog -l "$tmp/changelog" -S Version)" = "$version"
check "changelog: signed by $(dpkg-parsechangelog -l "$tmp/changelog" -S Maintainer)" \
    test "$(dpkg-parsechangelog -l "$tmp/changelog" -S Maintainer)" = "$maintainer"
check "changelog: names the three character sets" grep -q 'UTF-8, Shift-JIS' "$tmp/changelog"
check "changelog: names EUC-JP" grep -q 'EUC-JP' "$tmp/changelog"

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
    LC_ALL=C "$bin" --version </dev/null >/dev/full 2>"$tmp/err"
    check "--version on a full disk: status $?" test $? -eq 1
    check "--version on a full disk: one line on stderr" test "$(lines "$tmp/err")" -eq 1
    check "--version on a full disk: the report" grep -q '^shindan: cannot write to standard output: ' "$tmp/err"
fi
# --help and a wrong argument, as the installed program answers them (binary_tests has
# every case on the built one), in English whatever the tester's locale.
LC_ALL=C "$bin" --help </dev/null >"$tmp/out" 2>"$tmp/err"
check "--help: status $?" test $? -eq 0
check "--help: nothing on stderr" test ! -s "$tmp/err"
check "--help: the usage line first" test "$(head -n 1 "$tmp/out")" = 'usage: shindan [--help | --version]'
check "--help: where the manual is" grep -q '^Manual: man shindan' "$tmp/out"
LC_ALL=C "$bin" --bogus </dev/null >"$tmp/out" 2>"$tmp/err"
check "--bogus: status $?" test $? -eq 2
check "--bogus: nothing on stdout" test ! -s "$tmp/out"
printf '%s\n' "shindan: unknown argument '--bogus'" 'usage: shindan [--help | --version]' >"$tmp/wanted"
cmp -s "$tmp/err" "$tmp/wanted" || { fail "--bogus: stderr"; show "$tmp/err"; }

# ---- The manual pages -------------------------------------------------------------------
# A real ja_JP.UTF-8 locale, made from the system's locale sources into the temporary
# folder; LOCPATH points man, groff and wc at it.
locales=$tmp/locales
mkdir "$locales"
if localedef -i ja_JP -f UTF-8 "$locales/ja_JP.UTF-8" >"$tmp/localedef.log" 2>&1; then
    LOCPATH=$locales LC_ALL=ja_JP.UTF-8 locale charmap >"$tmp/out" 2>"$tmp/err"
    check "ja_JP.UTF-8: the locale loads" test "$(cat "$tmp/out")" = UTF-8 -a ! -s "$tmp/err"
    # The packaged catalogue answers --help too.
    LOCPATH=$locales LC_ALL=ja_JP.UTF-8 "$bin" --help </dev/null >"$tmp/out" 2>"$tmp/err"
    check "--help under ja_JP.UTF-8: in Japanese" test "$(head -n 1 "$tmp/out")" = '使い方: shindan [--help | --version]'
else
    fail "localedef -i ja_JP -f UTF-8"
    show "$tmp/localedef.log"
fi

for page in C.UTF-8:man1/shindan.1.gz:'EXIT STATUS' C.UTF-8:ja/man1/shindan.1.gz:'終了ステータス' \
            ja_JP.UTF-8:ja/man1/shindan.1.gz:'終了ステータス'; do
    locale=${page%%:*}
    file=${page#*:}
    heading=${file#*:}
    file=${file%%:*}
    what="man $file under $locale"
    LOCPATH=$locales LC_ALL=$locale MANWIDTH=80 MANPAGER=cat PAGER=cat \
        man --warnings -l "$root/usr/share/man/$file" >"$tmp/out" 2>"$tmp/err"
    check "$what: status $?" test $? -eq 0
    [ -s "$tmp/err" ] && { fail "$what: warnings"; show "$tmp/err"; }
    check "$what: section $heading" grep -q "^$heading\$" "$tmp/out"
    check "$what: names version $version" grep -q "shindan $version " "$tmp/out"
    check "$what: no line wider than 80 columns" test "$(LOCPATH=$locales LC_ALL=$locale wc -L <"$tmp/out")" -le 80
done

if [ "$failures" -ne 0 ]; then
    echo "$failures failed" >&2
    exit 1
fi
echo "package $(basename "$deb"): all checks passed"
