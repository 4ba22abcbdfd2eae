#!/bin/sh
# .ci/deps against a fake apt on PATH: while another apt holds the package lists' lock it
# waits and tries again, then installs what is missing; any other failure of apt-get ends
# it at once with apt's status and message; with nothing missing it calls no apt at all.
#   deps_test.sh
set -u
source_dir=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
show() {
    sed 's/^/    | /' "$1" >&2
}

# The fakes: dpkg-query knows every package but $MISSING; apt-get logs each call and, for
# `update`, fails as apt does the first $HELD times (FAILURE: the message), then succeeds;
# sudo runs its command, for a test run by a user.
mkdir "$tmp/bin"
cat >"$tmp/bin/dpkg-query" <<'EOF'
#!/bin/sh
for p; do :; done
[ "$p" = "$MISSING" ] && exit 1
printf 'install ok installed'
EOF
cat >"$tmp/bin/apt-get" <<'EOF'
#!/bin/sh
echo "apt-get $*" >>"$LOG"
case " $* " in
*" update "*)
    tries=$(($(cat "$COUNT" 2>/dev/null || echo 0) + 1))
    echo "$tries" >"$COUNT"
    if [ "$tries" -le "$HELD" ]; then
        echo "$FAILURE" >&2
        exit 100
    fi ;;
esac
exit 0
EOF
printf '#!/bin/sh\nexec "$@"\n' >"$tmp/bin/sudo"
chmod +x "$tmp/bin/dpkg-query" "$tmp/bin/apt-get" "$tmp/bin/sudo"

lists_lock='E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)'
# deps NAME MISSING HELD FAILURE: runs `.ci/deps build` under the fakes.
deps() {
    name=$1
    rm -f "$tmp/log" "$tmp/count"
    touch "$tmp/log"
    PATH="$tmp/bin:$PATH" LOG=$tmp/log COUNT=$tmp/count MISSING=$2 HELD=$3 FAILURE=$4 \
        sh "$source_dir/.ci/deps" build >"$tmp/out" 2>"$tmp/err"
    status=$?
}
calls() {
    grep -c "$1" "$tmp/log"
}

deps held_lock make 3 "$lists_lock"
[ "$status" -eq 0 ] || { fail "held lock: status $status"; show "$tmp/err"; }
[ "$(calls ' update')" -eq 4 ] || { fail "held lock: update not tried four times"; show "$tmp/log"; }
grep -q 'install .* make$' "$tmp/log" || { fail "held lock: make not installed"; show "$tmp/log"; }
[ "$(grep -c '^waiting for another apt to finish: E: Could not get lock /var/lib/apt/lists/lock' "$tmp/err")" -eq 1 ] ||
    { fail "held lock: no single line saying it waits"; show "$tmp/err"; }

deps other_failure make 1 'E: Failed to fetch http://deb.debian.org/debian/dists/bookworm/InRelease'
[ "$status" -eq 100 ] || fail "other failure: status $status, not apt's 100"
[ "$(calls ' update')" -eq 1 ] || { fail "other failure: tried again"; show "$tmp/log"; }
[ "$(calls ' install')" -eq 0 ] || { fail "other failure: went on to install"; show "$tmp/log"; }
grep -q '^E: Failed to fetch' "$tmp/err" || { fail "other failure: apt's message not shown"; show "$tmp/err"; }

deps nothing_missing none 0 ""
[ "$status" -eq 0 ] || fail "nothing missing: status $status"
[ ! -s "$tmp/log" ] || { fail "nothing missing: apt-get called"; show "$tmp/log"; }

if [ "$failures" -ne 0 ]; then
    echo "$failures failed" >&2
    exit 1
fi
echo ".ci/deps: all checks passed"
