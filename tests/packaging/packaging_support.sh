# Helpers of the packaging tests; sourced.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# installed_libdir PREFIX: the folder the shared libraries were installed in
# (lib/ or lib/<multiarch>/).
installed_libdir() {
  local found
  found=$(find "$1" -name 'libfieldviewer-field.so.1' -printf '%h\n' | head -n 1)
  [ -n "$found" ] || fail "no libfieldviewer-field.so.1 under $1"
  echo "$found"
}

# The public headers, exactly: what the README's examples and the consumers
# include, and what those include.
INSTALLED_HEADERS="CELL_GEOMETRY.h DATA_WINDOW.h FIELD_2D.h FIELD_2D_FFT.h FIELD_FILE.h FIELD_STACK.h FIELD_STREAM.h FIELD_SLAB_STREAM.h
  FILTERED_FIELD.h FORWARD_PLAN_2D.h FOURIER_ANALYSIS.h FREQUENCY.h FREQUENCY_FILTER.h
  MEMORY_GUARD.h PASS_MASK.h PERIODIC_SMOOTH.h QUICKTIME_MOVIE.h RADIAL_PROFILE.h REAL_FFT.h
  SCIENTIFIC_FORMATS.h VEC3F.h
  FIELD_3D.h VECTOR_FIELD.h PERIODIC_SMOOTH_3D.h REAL_FFT_3D.h SHELL_PROFILE.h VECTOR_CALCULUS.h
  VECTOR_SPECTRUM.h VOLUME_ANALYSIS.h VOLUME_FILTER.h VOLUME_FREQUENCY.h VOLUME_WINDOW.h
  DISPLAY_SCALE.h POWER_LAW_FIT.h COMPENSATED_CSV.h ZSCALE.h VOLUME_FILE.h MPI_AGREEMENT.h MPI_FIELD_PUBLISHER.h MPI_SHELL_PROFILER.h"

# check_installed_tree PREFIX LIBDIR: the files an installation must hold,
# and none of the internal headers.
check_installed_tree() {
  local prefix=$1 libdir=$2 path
  for path in bin/fieldviewer bin/fieldviewer-wisdom bin/fieldspectrum share/fieldviewer/bunny.png \
    share/man/man1/fieldviewer.1.gz share/man/man1/fieldviewer-wisdom.1.gz \
    share/man/man1/fieldspectrum.1.gz; do
    [ -f "$prefix/$path" ] || fail "$path is not installed"
  done
  for name in field fft movie spectral formats spectral-mpi; do
    local library="$libdir/libfieldviewer-$name.so"
    [ -f "$library.1.0.0" ] || fail "$library.1.0.0 is not installed"
    [ "$(readlink "$library.1")" = "libfieldviewer-$name.so.1.0.0" ] || fail "$library.1 is not a link"
    [ "$(readlink "$library")" = "libfieldviewer-$name.so.1" ] || fail "$library is not a link"
    readelf -d "$library.1.0.0" | grep -q "Library soname: \[libfieldviewer-$name.so.1\]" ||
      fail "$library.1.0.0 lacks its soname"
    [ -f "$libdir/pkgconfig/fieldviewer-$name.pc" ] || fail "fieldviewer-$name.pc is not installed"
  done
  for path in FieldViewerConfig.cmake FieldViewerConfigVersion.cmake FieldViewerTargets.cmake; do
    [ -f "$libdir/cmake/FieldViewer/$path" ] || fail "cmake/FieldViewer/$path is not installed"
  done
  local headers
  headers=$(cd "$prefix/include" && find . -type f | sort | tr '\n' ' ')
  local expected="$INSTALLED_HEADERS"
  expected=$(for name in $expected; do echo "./fieldviewer/$name"; done | sort | tr '\n' ' ')
  [ "$headers" = "$expected" ] ||
    fail "installed headers are: $headers"
  if [ -n "${FIELDEXPLORER_BUILT:-}" ]; then
    for path in bin/fieldexplorer share/man/man1/fieldexplorer.1.gz \
      share/applications/fieldexplorer.desktop share/icons/hicolor/scalable/apps/fieldexplorer.svg; do
      [ -f "$prefix/$path" ] || fail "$path is not installed"
    done
  fi
}

# extract_library_example PAGE OUT N [SECTION]: the Nth C++ block of the
# section SECTION ("Use the libraries" by default) of PAGE (docs/install.md,
# docs/mpi.md), so that the examples a reader copies are the ones tested
extract_library_example() {
  local section=${4:-Use the libraries}
  awk -v wanted="$3" -v heading="## $section" '$0 == heading { section = 1; next }
       /^## / { section = 0 }
       section && /^```cpp/ { seen++; block = seen == wanted; next }
       block && /^```/ { exit }
       block { print }' "$1" >"$2"
  [ -s "$2" ] || fail "no \`\`\`cpp block number $3 in the \"$section\" section of $1"
}
