#!/usr/bin/env bash
# install_consumers.sh BUILD_DIR SOURCE_DIR
# Installs the build into a temporary prefix, checks what lies there (the
# public headers alone, each compiling on its own, FFTW's header brought in
# by FIELD_2D_FFT.h only), then builds two consumers outside the tree, one
# with find_package(FieldViewer), one with pkg-config, and the example
# programs of docs/install.md; runs them against
# the installed libraries (and only those) and checks what they print and
# write against numpy's transform of the same picture.
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
here="$source_dir/tests/packaging"
source "$here/packaging_support.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || {
  cat "$work/install.log"
  fail "cmake --install into $prefix failed"
}
libdir=$(installed_libdir "$prefix")
check_installed_tree "$prefix" "$libdir"

# Each installed header compiles on its own from the prefix, and only
# FIELD_2D_FFT.h, whose FFTW buffers and plans are members, brings in FFTW's
# header or names an FFTW type: users of the others compile without FFTW.
for header in "$prefix"/include/fieldviewer/*.h; do
  name=$(basename "$header")
  # the MPI library's headers need MPI's own
  mpiFlags=()
  if [[ "$name" == MPI_* ]]; then
    read -r -a mpiFlags <<<"$(pkg-config --cflags ompi-cxx)"
  fi
  included=$(echo "#include <fieldviewer/$name>" |
    g++ -std=c++17 -Wall -Wextra -fsyntax-only -H -I"$prefix/include" "${mpiFlags[@]}" -x c++ - \
      2>&1 >/dev/null) ||
    fail "<fieldviewer/$name> does not compile on its own:"$'\n'"$included"
  [ "$name" = FIELD_2D_FFT.h ] && continue
  if grep -q 'fftw3\.h' <<<"$included"; then
    fail "<fieldviewer/$name> brings in fftw3.h:"$'\n'"$included"
  fi
  if grep -n 'fftw_' "$header"; then
    fail "<fieldviewer/$name> names FFTW's types"
  fi
done
# FIELD_2D_FFT.h does bring FFTW's header: the check above would see it.
included=$(echo "#include <fieldviewer/FIELD_2D_FFT.h>" |
  g++ -std=c++17 -fsyntax-only -H -I"$prefix/include" -x c++ - 2>&1 >/dev/null)
grep -q 'fftw3\.h' <<<"$included" ||
  fail "the header check does not see FIELD_2D_FFT.h bring in fftw3.h:"$'\n'"$included"

# DESTDIR puts the same tree under a staging folder.
DESTDIR="$work/staged" cmake --install "$build" --prefix /opt/fieldviewer >/dev/null
check_installed_tree "$work/staged/opt/fieldviewer" "$work/staged/opt/fieldviewer/${libdir#"$prefix/"}"

# The installed viewer reads bunny.png of the folder it is started in, as in
# the build tree, not the installed copy: in an empty folder it stops, before
# opening a window, with the reader's message and status 1.
mkdir "$work/no-picture"
status=0
(cd "$work/no-picture" && "$prefix/bin/fieldviewer") >"$work/viewer.log" 2>&1 || status=$?
[ "$status" -eq 1 ] && grep -q "File bunny.png could not be opened" "$work/viewer.log" ||
  fail "the installed viewer in an empty folder: status $status, said: $(cat "$work/viewer.log")"

# --- the picture and numpy's answers ------------------------------------------
# 7 x 5 grey cells, every value different: no symmetry hides a flip or transpose.
/usr/bin/python3 - "$work/cells.png" "$work/expected.txt" <<'EOF'
import sys
import numpy as np
from PIL import Image
rows = np.array([[(37 * x + 11 * y * y + 5 * x * y) % 256 for x in range(7)] for y in range(5)],
                dtype=np.uint8)
Image.fromarray(rows, mode="L").save(sys.argv[1])
cells = np.flipud(rows.astype(np.float64) / 255.0)  # the field's row 0 is the picture's bottom
spectrum = np.abs(np.fft.fft2(cells))               # [v, u]
with open(sys.argv[2], "w") as out:
    out.write("size 7 5\n")
    out.write("sum %.6f\n" % cells.sum())
    for u, v in ((0, 0), (1, 0), (0, 1), (2, -1), (-3, 2)):
        out.write("magnitude %d %d %.6f\n" % (u, v, spectrum[v % 5, u % 7]))
    out.write("frames 2\n")
EOF

# The spectral consumer's field (its rows as the field's rows, row 0 first)
# and, from the same formulas worked out here with numpy, its profile and its
# periodic plus smooth decomposition; and the profile of cells.png as CSV.
/usr/bin/python3 - "$work/spectral-expected.txt" "$work/cells.png" "$work/profile-expected.csv" <<'EOF'
import sys
import numpy as np
from PIL import Image

def profile(f):
    h, w = f.shape
    power = np.abs(np.fft.fft2(f)) ** 2 / (w * h)
    u = np.fft.fftfreq(w) * w
    v = np.fft.fftfreq(h) * h
    radius = np.sqrt((u[None, :] / w) ** 2 + (v[:, None] / h) ** 2)
    bins = np.floor(radius * max(w, h) + 0.5).astype(int)
    return [(b, int((bins == b).sum()), power[bins == b].mean()) for b in np.unique(bins)]

w, h = 7, 5
f = np.array([[((37 * x + 11 * y * y + 5 * x * y) % 256) / 255.0 for x in range(w)]
              for y in range(h)], dtype=np.float32).astype(np.float64)
boundary = np.zeros_like(f)
boundary[0, :] += f[h - 1, :] - f[0, :]
boundary[h - 1, :] += f[0, :] - f[h - 1, :]
boundary[:, 0] += f[:, w - 1] - f[:, 0]
boundary[:, w - 1] += f[:, 0] - f[:, w - 1]
k = np.arange(w)[None, :]
l = np.arange(h)[:, None]
symbol = 2 * np.cos(2 * np.pi * k / w) + 2 * np.cos(2 * np.pi * l / h) - 4
symbol[0, 0] = 1
S = np.fft.fft2(boundary) / symbol
S[0, 0] = 0
smooth = np.real(np.fft.ifft2(S))
with open(sys.argv[1], "w") as out:
    for b, cells, power in profile(f):
        out.write("bin %d cells %d power %.9g\n" % (b, cells, power))
    for y in range(0, h, 2):
        for x in range(0, w, 3):
            out.write("smooth %d %d %.9g\n" % (x, y, smooth[y, x]))
            out.write("periodic %d %d %.9g\n" % (x, y, f[y, x] - smooth[y, x]))
cells = np.flipud(np.asarray(Image.open(sys.argv[2]), dtype=np.float64) / 255.0)
with open(sys.argv[3], "w") as out:
    for b, count, power in profile(cells.astype(np.float32).astype(np.float64)):
        out.write("%d %d %.9g\n" % (b, count, power))
EOF

# compare_output NAME PRINTED [EXPECTED]: same lines as EXPECTED (expected.txt),
# numbers within 1e-4
compare_output() {
  /usr/bin/python3 - "${3:-$work/expected.txt}" "$2" "$1" <<'EOF'
import sys
# The libraries' own progress lines begin with a space; ours do not.
expected = open(sys.argv[1]).read().splitlines()
printed = [line for line in open(sys.argv[2]).read().splitlines() if line and line[0] != " "]
if len(expected) != len(printed):
    sys.exit("%s printed %d lines, expected %d:\n%s" % (sys.argv[3], len(printed), len(expected),
                                                        "\n".join(printed)))
for want, got in zip(expected, printed):
    w, g = want.split(), got.split()
    same_words = len(w) == len(g) and all(a == b for a, b in zip(w[:-1], g[:-1]))
    if not same_words or abs(float(w[-1]) - float(g[-1])) > 1e-4 * max(1.0, abs(float(w[-1]))):
        sys.exit("%s printed '%s', expected '%s'" % (sys.argv[3], got, want))
EOF
}

# check_links BINARY [ENV...]: every library of ours it loads comes from the prefix
check_links() {
  local binary=$1
  shift
  local links
  links=$(env "$@" ldd "$binary" | grep libfieldviewer- || true)
  [ "$(echo "$links" | grep -c libfieldviewer-)" -ge 2 ] ||
    fail "$binary does not load the libraries of ours:"$'\n'"$links"
  if echo "$links" | grep -v "=> $libdir/libfieldviewer-" | grep -q .; then
    fail "$binary loads libraries from outside $libdir:"$'\n'"$links"
  fi
}

check_movie() {
  local movie=$1 frames=$2 size=$3
  [ -s "$movie" ] || fail "no movie $movie written"
  local seen
  seen=$(ffprobe -v error -count_frames -select_streams v:0 \
    -show_entries stream=codec_name,width,height,nb_read_frames -of csv=p=0 "$movie")
  [ "$seen" = "mjpeg,$size,$frames" ] || fail "ffprobe sees '$seen' in $movie, expected mjpeg,$size,$frames"
}

# --- the CMake consumer ------------------------------------------------------------
consumer="$work/cmake-consumer"
mkdir -p "$consumer"
cp "$here/consumer/CMakeLists.txt" "$here/consumer/consumer.cpp" "$here/consumer/spectral_consumer.cpp" \
  "$consumer/"
extract_library_example "$source_dir/docs/install.md" "$consumer/spectrum_movie.cpp" 1
extract_library_example "$source_dir/docs/install.md" "$consumer/radial_profile.cpp" 2
extract_library_example "$source_dir/docs/mpi.md" "$consumer/slab_spectrum.cpp" 1 "The library"
cmake -S "$consumer" -B "$consumer/build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$work/consumer-configure.log" 2>&1 || {
  cat "$work/consumer-configure.log"
  fail "the find_package consumer does not configure"
}
found=$(sed -n 's/^FieldViewer_DIR:PATH=//p' "$consumer/build/CMakeCache.txt")
[ "$found" = "$libdir/cmake/FieldViewer" ] ||
  fail "find_package(FieldViewer) took $found, not the installed $libdir/cmake/FieldViewer"
if grep -rq "$source_dir/\(field\|fft\|movie\)\|$build" "$consumer/build/CMakeFiles" --include=flags.make \
  --include=link.txt; then
  fail "the find_package consumer compiles or links against the source or build tree"
fi
cmake --build "$consumer/build" >"$work/consumer-build.log" 2>&1 || {
  cat "$work/consumer-build.log"
  fail "the find_package consumer does not build"
}
check_links "$consumer/build/consumer"
(cd "$work" && "$consumer/build/consumer" cells.png cmake.mov) >"$work/cmake-printed.txt"
compare_output "the find_package consumer" "$work/cmake-printed.txt"
check_movie "$work/cmake.mov" 2 "7,5"
"$consumer/build/spectral_consumer" >"$work/cmake-spectral.txt"
compare_output "the find_package spectral consumer" "$work/cmake-spectral.txt" "$work/spectral-expected.txt"

# --- the MPI library's example of docs/mpi.md, under mpirun with 3 ranks -----------
check_links "$consumer/build/slab_spectrum"
/usr/bin/python3 "$source_dir/tests/mpi/mpirun.py" 3 "$consumer/build/slab_spectrum" \
  >"$work/slab.txt" 2>"$work/slab.log" ||
  fail "the MPI example of docs/mpi.md failed: $(cat "$work/slab.txt" "$work/slab.log")"
printf 'step %d shell 2 energy 0.125000 solenoidal 0.125000\n' 0 1 | cmp -s - "$work/slab.txt" ||
  fail "the MPI example of docs/mpi.md printed: $(cat "$work/slab.txt")"

# --- the pkg-config consumer -------------------------------------------------------
export PKG_CONFIG_PATH="$libdir/pkgconfig"
for module in fieldviewer-field fieldviewer-fft fieldviewer-movie fieldviewer-spectral \
  fieldviewer-formats fieldviewer-spectral-mpi; do
  version=$(pkg-config --modversion "$module") || fail "pkg-config does not find $module"
  [ "$version" = "1.0.0" ] || fail "$module has version $version"
done
flags=$(pkg-config --cflags --libs fieldviewer-fft fieldviewer-movie)
case " $flags " in
  *" -I$prefix/"*) ;;
  *) fail "pkg-config's flags do not name the prefix: $flags" ;;
esac
g++ -std=c++17 -Wall -Wextra -o "$work/pkg-consumer" "$here/consumer/consumer.cpp" $flags ||
  fail "the pkg-config consumer does not build with: $flags"
check_links "$work/pkg-consumer" LD_LIBRARY_PATH="$libdir"
(cd "$work" && LD_LIBRARY_PATH="$libdir" "$work/pkg-consumer" cells.png pkg.mov) >"$work/pkg-printed.txt"
compare_output "the pkg-config consumer" "$work/pkg-printed.txt"
check_movie "$work/pkg.mov" 2 "7,5"
spectral_flags=$(pkg-config --cflags --libs fieldviewer-spectral)
g++ -std=c++17 -Wall -Wextra -o "$work/pkg-spectral" "$here/consumer/spectral_consumer.cpp" \
  $spectral_flags || fail "the pkg-config spectral consumer does not build with: $spectral_flags"
LD_LIBRARY_PATH="$libdir" "$work/pkg-spectral" >"$work/pkg-spectral.txt"
compare_output "the pkg-config spectral consumer" "$work/pkg-spectral.txt" "$work/spectral-expected.txt"

# --- the movie example of docs/install.md, on the installed picture ----------------
check_links "$consumer/build/spectrum_movie"
mkdir "$work/example"
cp "$prefix/share/fieldviewer/bunny.png" "$work/example/"
(cd "$work/example" && "$consumer/build/spectrum_movie") >"$work/example.log" ||
  fail "the movie example of docs/install.md failed: $(cat "$work/example.log")"
check_movie "$work/example/spectrum.mov" 10 "400,400"
# Its first frame is the picture itself, upright: JPEG-close to bunny.png.
ffmpeg -v error -i "$work/example/spectrum.mov" -frames:v 1 -f rawvideo -pix_fmt gray \
  "$work/example/first.raw"
/usr/bin/python3 - "$work/example/bunny.png" "$work/example/first.raw" <<'EOF'
import sys
import numpy as np
from PIL import Image
picture = np.asarray(Image.open(sys.argv[1]).convert("L"), dtype=np.float64)
frame = np.fromfile(sys.argv[2], dtype=np.uint8).reshape(picture.shape).astype(np.float64)
error = np.abs(frame - picture).mean()
flipped = np.abs(frame - np.flipud(picture)).mean()
if not error < 3.0 or not flipped > 3 * error:
    sys.exit("the example's first frame differs from the picture by %.2f (flipped: %.2f)" %
             (error, flipped))
EOF
# The profile example of docs/install.md on the same picture: its CSV against numpy's profile.
check_links "$consumer/build/radial_profile"
"$consumer/build/radial_profile" "$work/cells.png" >"$work/profile.csv" ||
  fail "the profile example of docs/install.md failed: $(cat "$work/profile.csv")"
head -n 1 "$work/profile.csv" | grep -qx "bin,radius,period,cells,mean_power,anisotropy_db" ||
  fail "the profile example's CSV header is $(head -n 1 "$work/profile.csv")"
tail -n +2 "$work/profile.csv" | awk -F, '{ print "bin " $1 " cells " $4 " power " $5 }' \
  >"$work/profile-printed.txt"
awk '{ print "bin " $1 " cells " $2 " power " $3 }' "$work/profile-expected.csv" \
  >"$work/profile-expected.txt"
compare_output "the profile example of docs/install.md" "$work/profile-printed.txt" "$work/profile-expected.txt"
echo "installed into $prefix; the consumers and the examples of docs/install.md ran against $libdir"
