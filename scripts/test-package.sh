#!/usr/bin/env bash
# Builds the Debian package from the build folder, unpacks it into a scratch root and runs
# the installed program there as an ordinary user: the store tool makes a small store of
# Big5 documents, the starter searches it given with --folder and found in the user's own
# folder, and the windows come up under Xvfb. Run as root it makes (or reuses) the user
# orlemis-pkgtest; run as anyone else it runs as that user, with the tree made read-only.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ORLEMIS_BUILD_DIR:-$root/build}"

fail() {
    echo "package test: FAIL: $*" >&2
    exit 1
}
note() { echo "package test: $*"; }

work="$(mktemp -d /tmp/orlemis-package.XXXXXX)"
cleanup() {
    chmod -R u+w "$work" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"

# The package.
[ -f "$build/CPackConfig.cmake" ] || fail "no build in $build (run scripts/build.sh first)"
(cd "$build" && cpack -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1) || {
    cat "$work/cpack.log" >&2
    fail "cpack could not make the package"
}
debs=("$work"/pkg/talvene-orlemis_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    fail "expected one talvene-orlemis_*.deb, found: ${debs[*]}"
fi
deb="${debs[0]}"
dpkg-deb -I "$deb" >/dev/null || fail "dpkg-deb cannot read $deb"

r="$work/root"
dpkg -x "$deb" "$r"
prog="$r/usr/lib/talvene-orlemis"
# The windows are linked in once the search window exists; until then the program is the
# command line alone and the package cannot need the window libraries.
# The windows are a program of their own beside orlemis, which starts it.
if [ -e "$prog/orlemis-window" ] && grep -qa FrmCorvaneMain "$prog/orlemis-window"; then gui=yes; else gui=; fi
if grep -qa FrmCorvaneMain "$prog/orlemis"; then
    fail "orlemis itself links the windows: its commands would load the window libraries"
fi

depends="$(dpkg-deb -f "$deb" Depends)"
needed=('libqt6core6' 'libicu[0-9]+' 'libsqlite3-0' 'libmdb3' 'fonts-noto-cjk'
    'fcitx5-frontend-qt6 \| ibus')
if [ -n "$gui" ]; then
    needed+=('libqt6widgets6' 'libqt6webenginewidgets6' 'libqt6printsupport6' 'libqt6gui6')
fi
for dep in "${needed[@]}"; do
    grep -Eq "(^|, )$dep( |,|$)" <<<"$depends" || fail "Depends lacks $dep: $depends"
done

# The installed tree.
for f in orlemis orlemis-makestore; do
    [ -x "$prog/$f" ] || fail "program folder lacks the executable $f"
done
cmp -s "$prog/Help.htm" "$root/resources/store/Help.htm" || fail "Help.htm is not installed unchanged"
cmp -s "$prog/demo/index.htm" "$root/resources/store/demo/index.htm" || fail "demo/index.htm is not installed unchanged"
for f in index.jpg index-logo1.jpg index-logo2.jpg; do
    [ -s "$prog/$f" ] || fail "program folder lacks the picture $f"
done
[ "$(readlink -f "$r/usr/bin/orlemis-makestore")" = "$(readlink -f "$prog/orlemis-makestore")" ] ||
    fail "usr/bin/orlemis-makestore does not lead to the program folder"
desktop="$r/usr/share/applications/org.talvene.Orlemis.desktop"
metainfo="$r/usr/share/metainfo/org.talvene.Orlemis.metainfo.xml"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "the desktop entry does not validate"
else
    note "desktop-file-validate missing (Debian package desktop-file-utils): desktop entry not validated"
fi
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 || {
        cat "$work/appstream.log" >&2
        fail "the metainfo does not validate"
    }
else
    note "appstreamcli missing (Debian package appstream): metainfo not validated"
fi
exec_word="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")"
[ -x "$r/usr/bin/$exec_word" ] || fail "the desktop entry starts $exec_word, which is not installed in usr/bin"
icon="$(sed -n 's/^Icon=//p' "$desktop")"
for size in 48 64 128 256; do
    [ -s "$r/usr/share/icons/hicolor/${size}x$size/apps/$icon.png" ] || fail "no ${size}px icon $icon.png"
done

# The ordinary user, with a home of its own in the scratch folder.
home="$work/home"
mkdir -p "$home"
if [ "$(id -u)" -eq 0 ]; then
    user=orlemis-pkgtest
    id -u "$user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
    chown "$user:" "$home"
    as_user() { runuser -u "$user" -- env -u XDG_DATA_HOME HOME="$home" LC_ALL=C.UTF-8 "$@"; }
else
    chmod -R a-w "$r"
    as_user() { env -u XDG_DATA_HOME HOME="$home" LC_ALL=C.UTF-8 "$@"; }
fi
starter="$r/usr/bin/talvene-orlemis"
makestore="$r/usr/bin/orlemis-makestore"

# A small store of Big5 documents; the blank in its folder's name must not split it.
# write_doc PATH DATE TITLE TEXT
write_doc() {
    as_user mkdir -p "$(dirname "$1")"
    printf '<html><head><title>%s</title></head><body><p>%s</p></body></html>\n' "$3" "$4" |
        iconv -f UTF-8 -t BIG5 | as_user tee "$1" >/dev/null
    as_user touch -d "$2" "$1"
}
store="$home/My Texts"
write_doc "$store/shanghan/001.htm" "2001-01-01 10:00:00" 太陽病 "太陽之為病，脈浮，頭項強痛而惡寒。"
write_doc "$store/shanghan/002.htm" "2003-01-01 10:00:00" 桂枝湯 "太陽中風，陽浮而陰弱，嗇嗇惡寒，桂枝湯主之。"
write_doc "$store/jingui/001.htm" "2005-01-01 10:00:00" 麻黃湯 "太陽病，頭痛發熱，身疼腰痛，無汗而喘者，麻黃湯主之。"
as_user "$makestore" documents --source "$store" >"$work/makestore.log" 2>&1 || {
    cat "$work/makestore.log" >&2
    fail "the installed orlemis-makestore could not make a store"
}
[ -f "$store/jst.mdb" ] || fail "orlemis-makestore made no jst.mdb"

# search_rows EXPECTED ARGS...: the installed starter prints exactly the expected rows.
search_rows() {
    local expected="$1"
    shift
    local got status=0
    got="$(as_user "$starter" search "$@" 2>"$work/search.err")" || status=$?
    [ $status -eq 0 ] || fail "talvene-orlemis search $* ended with $status: $(cat "$work/search.err")"
    [ "$got" = "$expected" ] || fail "talvene-orlemis search $* printed
$got
instead of
$expected"
}
both=$'麻黃湯\tjingui\\001.htm\n桂枝湯\tshanghan\\002.htm'
search_rows "$both" --folder "$store" 主之
note "search with --folder: ok"

# Without --folder and without a store of the user's own, the program is started on the
# user's folder, given the help page, the demo page and the pictures, and names the place
# where the store belongs.
userfolder="$home/.local/share/talvene-orlemis"
status=0
as_user "$starter" search 主之 >/dev/null 2>"$work/search.err" || status=$?
[ $status -eq 2 ] || fail "search with no store ended with $status, expected 2"
grep -qF "$userfolder/jst.mdb" "$work/search.err" ||
    fail "the message for a missing store does not name $userfolder/jst.mdb: $(cat "$work/search.err")"
for f in Help.htm demo/index.htm index.jpg index-logo1.jpg index-logo2.jpg; do
    cmp -s "$userfolder/$f" "$prog/$f" || fail "the user's folder was not given $f"
done

# A store in the user's folder is found without --folder; --folder still wins over it.
as_user mkdir -p "$userfolder/jingui"
as_user cp -p "$store/jingui/001.htm" "$userfolder/jingui/"
as_user "$makestore" documents --source "$userfolder" >/dev/null 2>&1 || fail "no store in the user's folder"
search_rows $'麻黃湯\tjingui\\001.htm' 主之
search_rows "$both" --folder "$store" 主之
note "search in the user's folder: ok"

# The windows, as the user starts them from the menu.
if [ -z "$gui" ]; then
    note "SKIP windows under Xvfb: the installed orlemis has no windows linked in yet (no search window FrmCorvaneMain)"
    exit 0
fi
command -v xvfb-run >/dev/null || fail "xvfb-run missing (Debian package xvfb)"
# Chromium's sandbox needs user namespaces; where the machine allows the user none, the
# web view runs without it, as a user would have to there.
if ! as_user unshare --user --map-root-user true 2>/dev/null; then
    export QTWEBENGINE_DISABLE_SANDBOX=1
    note "no user namespaces for the user: the web view runs without its sandbox"
fi
cat >"$work/gui.sh" <<'EOF'
# Runs on the Xvfb display: starts the program, waits, and checks it is still there with
# its start screen shown.
"$1" &
pid=$!
sleep 10
if ! kill -0 $pid 2>/dev/null; then
    wait $pid
    echo "the program ended by itself with status $?" >&2
    exit 1
fi
windows="$(xwininfo -root -tree)"
kill $pid
wait $pid 2>/dev/null || true
if ! grep -q "Talvene Orlemis" <<<"$windows"; then
    echo "no window named Talvene Orlemis on the display:" >&2
    echo "$windows" >&2
    exit 1
fi
EOF
chmod 755 "$work/gui.sh"
as_user env ${QTWEBENGINE_DISABLE_SANDBOX:+QTWEBENGINE_DISABLE_SANDBOX=1} \
    xvfb-run -a -s "-screen 0 1280x1024x24" bash "$work/gui.sh" "$starter" >"$work/gui.log" 2>&1 || {
    cat "$work/gui.log" >&2
    fail "the installed program did not come up and stay up under Xvfb"
}
note "windows under Xvfb: ok"
