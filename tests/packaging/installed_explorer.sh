#!/usr/bin/env bash
# installed_explorer.sh BUILD_DIR SOURCE_DIR
# Installs the build into a temporary prefix and starts the installed
# fieldexplorer, without a FILE, in an empty folder: it must show the
# bundled picture of the prefix (share/fieldviewer/bunny.png), say so, and
# its headless picture view must be that picture; and --serve must serve the
# installed page (share/fieldviewer/web), not the build tree's.
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
source "$source_dir/tests/packaging/packaging_support.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || {
  cat "$work/install.log"
  fail "cmake --install into $prefix failed"
}
libdir=$(installed_libdir "$prefix")
explorer="$prefix/bin/fieldexplorer"
[ -x "$explorer" ] || fail "fieldexplorer is not installed in $prefix/bin"
links=$(ldd "$explorer" | grep libfieldviewer-)
if echo "$links" | grep -v "=> $prefix/bin/../${libdir#"$prefix/"}/libfieldviewer-" | grep -q .; then
  fail "the installed fieldexplorer loads libraries from outside the prefix:"$'\n'"$links"
fi

mkdir "$work/empty"
status=0
(cd "$work/empty" && "$explorer" --colormap grey --save picture=../picture.png) >"$work/said.txt" 2>&1 ||
  status=$?
[ "$status" -eq 0 ] || fail "the installed fieldexplorer ended with status $status: $(cat "$work/said.txt")"
grep -qF "bundled $prefix/share/fieldviewer/bunny.png" "$work/said.txt" ||
  fail "the installed fieldexplorer did not say it shows $prefix/share/fieldviewer/bunny.png: $(cat "$work/said.txt")"
[ -z "$(ls -A "$work/empty")" ] || fail "the explorer wrote into its working folder: $(ls -A "$work/empty")"
/usr/bin/python3 - "$prefix/share/fieldviewer/bunny.png" "$work/picture.png" <<'PY'
import sys
import numpy as np
from PIL import Image
bundled = np.asarray(Image.open(sys.argv[1]).convert("L"), dtype=np.int32)
shown = np.asarray(Image.open(sys.argv[2]).convert("L"), dtype=np.int32)
if shown.shape != bundled.shape:
    sys.exit("the picture view is %s, the bundled picture %s" % (shown.shape, bundled.shape))
worst = np.abs(shown - bundled).max()
if worst > 1:  # bytes / 255 * 255, truncated, may lose one level
    sys.exit("the picture view differs from the bundled picture by up to %d levels" % worst)
PY
echo "the installed fieldexplorer showed $prefix/share/fieldviewer/bunny.png from an empty folder"

# --serve serves the page installed beside it, not the build tree's: the
# installed copy is marked, and the marked page must come
echo "<!-- installed -->" >>"$prefix/share/fieldviewer/web/index.html"
(cd "$work/empty" && env -u FIELDEXPLORER_WEB -u DISPLAY "$explorer" --serve 127.0.0.1:0) \
  >"$work/served.txt" 2>&1 &
served=$!
status=0
/usr/bin/python3 - "$work/served.txt" "$prefix/share/fieldviewer/web/index.html" <<'PY' || status=$?
import re, sys, time, urllib.request
deadline = time.time() + 60
while time.time() < deadline:
    found = re.search(r"Serving on (http://\S+)", open(sys.argv[1]).read())
    if found:
        break
    time.sleep(0.05)  # the server's line is waited for with a deadline
else:
    sys.exit("no Serving line: " + open(sys.argv[1]).read())
page = urllib.request.urlopen(found.group(1), timeout=30).read()
# opened with ?token=, the page comes with the <base> that carries the token
token = found.group(1).split("token=")[1].encode()
installed = open(sys.argv[2], "rb").read().replace(
    b"<head>", b'<head>\n<base href="/token/' + token + b'/">', 1)
if page != installed:
    sys.exit("the page served is not the installed index.html")
PY
kill -TERM "$served"
served_status=0
wait "$served" || served_status=$?
[ "$status" -eq 0 ] || fail "the installed fieldexplorer did not serve its page: $(cat "$work/served.txt")"
[ "$served_status" -eq 0 ] ||
  fail "the installed fieldexplorer --serve ended with status $served_status: $(cat "$work/served.txt")"
grep -q "Stopped serving" "$work/served.txt" || fail "no Stopped serving line: $(cat "$work/served.txt")"
echo "the installed fieldexplorer --serve served $prefix/share/fieldviewer/web"
