// The fixture script: small lopsided variables (7 x 5, 5 x 7, 3 x 4, ...)
// whose cells all differ, so that a flip, a transpose or a wrong frame
// shows, in every netCDF format, with every rule of the CF decoding; the
// broken files of the must-fail table made from them.
#include "netcdf_fixtures.h"

#include <cstdio>

#include "python_script.h"

namespace {

// The string is one Python program run from top to bottom, so the order of its blocks matters: a
// with block closes its file before references() reopens it, and several files to refuse are cut
// or patched from ones written earlier. For each decoded variable references() writes two files,
// such as classic.nc.temp.nc4 and classic.nc.temp.xr, as raw float64s; np.ma.filled turns masked
// cells into NaN, squeeze drops an axis of length 1, and moveaxis brings the frame dimension to
// the front before the flat write. The file names are relative, so the script has to run with the
// target folder as its working directory.
const char* const kScript = R"PY(
import struct
import warnings
import h5py
import netCDF4
import numpy as np
import xarray as xr

# netCDF4-python warns of the attributes it leaves unused: some are meant
warnings.simplefilter('ignore')


def references(name, var, tag, frame_axis=None, squeeze=()):
    """What netCDF4-python and xarray decode, the frame dimension first."""
    with netCDF4.Dataset(name) as d:
        decoded = np.ma.filled(np.ma.asarray(d[var][...]).astype('f8'), np.nan)
    group, _, short = var.rpartition('/')
    with xr.open_dataset(name, group=group or None, decode_times=False) as ds:
        xdecoded = ds[short].values.astype('f8')
    for values, kind in ((decoded, 'nc4'), (xdecoded, 'xr')):
        if squeeze:
            values = values.squeeze(axis=squeeze)
        if frame_axis is not None:
            values = np.moveaxis(values, frame_axis, 0)
        np.ascontiguousarray(values).astype('<f8').tofile(f'{name}.{tag}.{kind}')


r7, c5 = np.mgrid[0:7, 0:5]
with netCDF4.Dataset('classic.nc', 'w', format='NETCDF3_CLASSIC') as d:
    d.createDimension('y', 7)
    d.createDimension('x', 5)
    d.createDimension('n', 4)
    d.createVariable('lat', 'f4', ('y',))[:] = np.linspace(-30, 30, 7)
    d.createVariable('lon', 'f4', ('x',))[:] = np.arange(5) * 10.0
    t = d.createVariable('temp', 'f4', ('y', 'x'))
    t.long_name = 'air temperature'
    t.units = 'K'
    v = (r7 * 5 + c5 + 0.25).astype('f4')
    v[2, 3] = np.nan
    v[5, 1] = 9.96921e36  # netCDF's default fill value
    t[:] = v
    d.createVariable('label', 'S1', ('y', 'n'))[:] = np.array([list('abcd')] * 7, 'S1')
references('classic.nc', 'temp', 'temp')

r5, c7 = np.mgrid[0:5, 0:7]
with netCDF4.Dataset('offset64.nc', 'w', format='NETCDF3_64BIT_OFFSET') as d:
    d.createDimension('y', 5)
    d.createDimension('x', 7)
    v = d.createVariable('counts', 'i2', ('y', 'x'), fill_value=np.int16(-999))
    v.set_auto_maskandscale(False)
    v.scale_factor = np.float32(0.5)
    v.add_offset = 10.0
    packed = (r5 * 7 + c7 * 3 - 20).astype('i2')
    packed[0, 6] = -999
    packed[3, 0] = -999
    v[:] = packed
references('offset64.nc', 'counts', 'counts')

with netCDF4.Dataset('cdf5.nc', 'w', format='NETCDF3_64BIT_DATA') as d:
    d.createDimension('y', 3)
    d.createDimension('x', 4)
    d.createVariable('u', 'u2', ('y', 'x'))[:] = np.array(
        [[0, 1, 65535, 3], [40000, 5, 6, 65534], [8, 9, 10, 11]], 'u2')
    # multiples of 2^33 that float32 holds, 3 more that it rounds away
    d.createVariable('big', 'i8', ('y', 'x'))[:] = (
        (np.arange(12) - 5) * 2**33 + 3).reshape(3, 4)
references('cdf5.nc', 'u', 'u')
references('cdf5.nc', 'big', 'big')

r6, c4 = np.mgrid[0:6, 0:4]
with netCDF4.Dataset('netcdf4.nc', 'w', format='NETCDF4') as d:
    d.createDimension('y', 6)
    d.createDimension('x', 4)
    d.createDimension('s', 2)
    f = d.createVariable('field', 'f8', ('y', 'x'), fill_value=np.nan)
    f.missing_value = -1.0
    values = r6 * 4 + c4 + 0.5
    values[1, 2] = -1.0
    values[4, 3] = np.nan
    f[:] = values
    g = d.createVariable('ranged', 'i2', ('y', 'x'))
    g.set_auto_maskandscale(False)
    g.valid_range = np.array([0, 500], 'i2')
    g.scale_factor = 0.1
    packed = (r6 * 100 + c4 * 7 - 20).astype('i2')  # -20 to 521: past both ends
    packed[2, 1] = -32767  # the default fill value
    g[:] = packed
    h = d.createVariable('bounded', 'f4', ('y', 'x'), fill_value=np.float32(1e30))
    h.valid_min = np.float32(-1.5)
    h.valid_max = np.float32(2.5)
    q = ((r6 * 4 + c4) / 4.0 - 2.0).astype('f4')  # -2 to 3.75
    q[5, 0] = 1e30
    h[:] = q
    k = d.createVariable('flags', 'i1', ('y', 'x'), fill_value=np.int8(-1))
    k.set_auto_maskandscale(False)
    k._Unsigned = 'true'
    flags = ((np.arange(24) * 37) % 256 - 128).astype('i1').reshape(6, 4)
    flags[3, 2] = -1
    k[:] = flags
    n = d.createVariable('names', str, ('y', 'x'))
    n[:] = np.array([['a%d%d' % (i, j) for j in range(4)] for i in range(6)], object)
    d.createVariable('line', 'f4', ('s',))[:] = [1, 2]
    d.createVariable('scalar', 'f4', ()).assignValue(3.0)
for var in ('field', 'ranged', 'bounded', 'flags'):
    references('netcdf4.nc', var, var)

# without fill values the default fill is left in bytes only; under
# _Unsigned in none
with netCDF4.Dataset('nofill.nc', 'w', format='NETCDF4') as d:
    d.createDimension('y', 2)
    d.createDimension('x', 5)
    d.createVariable('b', 'i1', ('y', 'x'), fill_value=False)[:] = np.array(
        [[-127, 1, 2, 3, 4], [5, 6, -128, 8, 9]], 'i1')
    d.createVariable('s', 'i2', ('y', 'x'), fill_value=False)[:] = np.array(
        [[-32767, 1, 2, 3, 4], [5, 6, -32768, 8, 9]], 'i2')
    u = d.createVariable('u', 'i2', ('y', 'x'))
    u.set_auto_maskandscale(False)
    u._Unsigned = 'true'
    u[:] = np.array([[-32767, 1, 2, 3, 4], [5, 6, -2, 8, 9]], 'i2')
for var in ('b', 's', 'u'):
    references('nofill.nc', var, var)

# attributes netCDF4-python leaves: a missing_value int16 cannot hold, a
# valid_range of three values (valid_min is taken instead)
with netCDF4.Dataset('ignored.nc', 'w', format='NETCDF3_CLASSIC') as d:
    d.createDimension('y', 2)
    d.createDimension('x', 3)
    v = d.createVariable('v', 'i2', ('y', 'x'))
    v.set_auto_maskandscale(False)
    v.missing_value = 7.5
    v.valid_range = np.array([1, 2, 3], 'i2')
    v.valid_min = np.int16(2)
    v[:] = np.array([[7, 1, 2], [-32767, 8, 3]], 'i2')
references('ignored.nc', 'v', 'v')

with netCDF4.Dataset('nc4classic.nc', 'w', format='NETCDF4_CLASSIC') as d:
    d.createDimension('y', 3)
    d.createDimension('x', 7)
    v = d.createVariable('counts', 'i4', ('y', 'x'), fill_value=np.int32(-5))
    a = (np.arange(21).reshape(3, 7) * 1000 - 7000).astype('i4')
    a[1, 5] = -5
    v[:] = a
references('nc4classic.nc', 'counts', 'counts')

with netCDF4.Dataset('groups.nc', 'w', format='NETCDF4') as d:
    d.createDimension('time', 2)
    d.createDimension('y', 3)
    d.createDimension('x', 5)
    time = d.createVariable('time', 'f8', ('time',))
    time.units = 'hours since 2001-01-01'
    time[:] = [0, 6]
    deep = d.createGroup('ocean').createGroup('deep')
    v = deep.createVariable('temp', 'f4', ('time', 'y', 'x'), fill_value=np.float32(-1e20))
    v.long_name = 'deep water temperature'
    v.units = 'degC'
    a = np.fromfunction(lambda t, r, c: 100 * t + 10 * r + c + 1, (2, 3, 5)).astype('f4')
    a[1, 2, 4] = -1e20
    v[:] = a
references('groups.nc', 'ocean/deep/temp', 'temp', frame_axis=0)

sst = (np.arange(4 * 7 * 5, dtype='f8').reshape(4, 7, 5) * 0.37) % 30 + 270
sst[0, 0, 0] = np.nan
sst[2, 6, 4] = np.nan
sst[3, 1, 2] = np.nan
lat = np.linspace(-30, 30, 7)
ds = xr.Dataset(
    {'sst': (('time', 'lat', 'lon'), sst, {'long_name': 'sea surface temperature', 'units': 'K'}),
     'lat_bnds': (('lat', 'nv'), np.stack([lat - 5, lat + 5], axis=1))},
    coords={'time': np.array(['2000-01-01', '2000-01-02', '2000-01-03', '2000-01-04'],
                             'datetime64[ns]'),
            'lat': ('lat', lat, {'bounds': 'lat_bnds'}),
            'lon': np.arange(5.0)})
ds.to_netcdf('stack.nc', encoding={
    'sst': {'dtype': 'int16', 'scale_factor': 0.01, 'add_offset': 270.0, '_FillValue': -32767},
    'time': {'units': 'days since 2000-01-01'}})
references('stack.nc', 'sst', 'sst', frame_axis=0)

# compressed 2-D variables, their chunks inflated over the cores: edge
# chunks on both sides, with and without the shuffle filter, packed values
# with a fill value; one whose last chunk was never written (libnetcdf's to
# read, with the fill value)
r11, c13 = np.mgrid[0:11, 0:13]
with netCDF4.Dataset('deflated.nc', 'w', format='NETCDF4') as d:
    d.createDimension('y', 11)
    d.createDimension('x', 13)
    packed = d.createVariable('packed', 'i2', ('y', 'x'), zlib=True, complevel=4,
                              chunksizes=(4, 5), fill_value=-999)
    packed.scale_factor = 0.5
    packed.add_offset = 10.0
    v = (r11 * 13 + c13 - 60) * 0.5 + 10.0
    v = np.ma.masked_array(v, mask=(r11 == 2) & (c13 == 11))
    packed[:] = v
    plain = d.createVariable('plain', 'f8', ('y', 'x'), zlib=True, shuffle=False,
                             chunksizes=(3, 7))
    plain[:] = np.sin(r11 * 0.7) * c13 + r11
    part = d.createVariable('part', 'f4', ('y', 'x'), zlib=True, chunksizes=(6, 6))
    part[0:6, 0:12] = (r11 * 100 + c13)[0:6, 0:12]
references('deflated.nc', 'packed', 'packed')
references('deflated.nc', 'plain', 'plain')
references('deflated.nc', 'part', 'part')

with netCDF4.Dataset('timelast.nc', 'w', format='NETCDF3_CLASSIC') as d:
    d.createDimension('y', 3)
    d.createDimension('x', 4)
    d.createDimension('t', 2)
    t = d.createVariable('t', 'f8', ('t',))
    t.units = 'seconds since 1970-01-01'
    t[:] = [0, 60]
    d.createVariable('v', 'i4', ('y', 'x', 't'))[:] = np.fromfunction(
        lambda r, c, k: 1000 * k + 10 * r + c + 1, (3, 4, 2)).astype('i4')
references('timelast.nc', 'v', 'v', frame_axis=2)

with netCDF4.Dataset('cube.nc', 'w', format='NETCDF4') as d:
    d.createDimension('z', 3)
    d.createDimension('y', 4)
    d.createDimension('x', 2)
    d.createVariable('w', 'i4', ('z', 'y', 'x'))[:] = np.fromfunction(
        lambda z, r, c: 100 * z + 10 * r + c - 7, (3, 4, 2)).astype('i4')
references('cube.nc', 'w', 'w', frame_axis=0)

with netCDF4.Dataset('squeeze.nc', 'w', format='NETCDF4') as d:
    for name, length in (('time', 2), ('depth', 1), ('lat', 3), ('lon', 4)):
        d.createDimension(name, length)
    t = d.createVariable('time', 'f8', ('time',))
    t.units = 'days since 1990-01-01'
    t[:] = [0, 1]
    d.createVariable('p', 'f4', ('time', 'depth', 'lat', 'lon'))[:] = np.fromfunction(
        lambda t, z, r, c: 50 * t + 5 * r + c + 0.5, (2, 1, 3, 4)).astype('f4')
references('squeeze.nc', 'p', 'p', frame_axis=0, squeeze=(1,))

# record variables: a's records padded to 4 bytes, b's too, time's not
with netCDF4.Dataset('records.nc', 'w', format='NETCDF3_CLASSIC') as d:
    d.createDimension('time', None)
    d.createDimension('y', 3)
    d.createDimension('x', 3)
    d.createDimension('w', 2)
    time = d.createVariable('time', 'f8', ('time',))
    time.units = 'days since 2010-01-01'
    a = d.createVariable('a', 'i2', ('time', 'y', 'x'))
    b = d.createVariable('b', 'i1', ('time', 'w', 'x'))
    time[:] = [0, 1, 2]
    a[:] = np.fromfunction(lambda t, r, c: 100 * t + 10 * r + c, (3, 3, 3)).astype('i2')
    b[:] = np.fromfunction(lambda t, r, c: 30 * t + 4 * r + c - 50, (3, 2, 3)).astype('i1')
references('records.nc', 'a', 'a', frame_axis=0)
references('records.nc', 'b', 'b', frame_axis=0)
# one record variable alone: its records are not padded
with netCDF4.Dataset('records1.nc', 'w', format='NETCDF3_64BIT_OFFSET') as d:
    d.createDimension('time', None)
    d.createDimension('y', 3)
    d.createDimension('x', 3)
    d.createVariable('c', 'i2', ('time', 'y', 'x'))[:] = np.fromfunction(
        lambda t, r, c: 7 * t + 3 * r + c, (3, 3, 3)).astype('i2')
references('records1.nc', 'c', 'c', frame_axis=0)

# files to refuse
whole = open('classic.nc', 'rb').read()
open('cut_values.nc', 'wb').write(whole[:-40])  # into temp's values
open('cut_header.nc', 'wb').write(whole[:60])
open('magic3.nc', 'wb').write(b'CDF\x03' + whole[4:])
open('garbage_header.nc', 'wb').write(b'CDF\x01' + b'\xff' * 60)
open('cut_netcdf4.nc', 'wb').write(open('netcdf4.nc', 'rb').read()[:3000])
with netCDF4.Dataset('coordinates_only.nc', 'w', format='NETCDF3_CLASSIC') as d:
    d.createDimension('lat', 3)
    d.createVariable('lat', 'f4', ('lat',))[:] = [1, 2, 3]
with netCDF4.Dataset('deep.nc', 'w', format='NETCDF4') as d:
    for name, length in (('time', 2), ('depth', 3), ('lat', 3), ('lon', 4)):
        d.createDimension(name, length)
    d.createVariable('p', 'f4', ('time', 'depth', 'lat', 'lon'))[:] = np.zeros((2, 3, 3, 4))
with netCDF4.Dataset('no_records.nc', 'w', format='NETCDF3_CLASSIC') as d:
    d.createDimension('time', None)
    d.createDimension('y', 3)
    d.createDimension('x', 4)
    d.createVariable('v', 'f4', ('time', 'y', 'x'))
for name, scale in (('text_scale.nc', 'abc'), ('two_scales.nc', np.array([1.0, 2.0]))):
    with netCDF4.Dataset(name, 'w', format='NETCDF3_CLASSIC') as d:
        d.createDimension('y', 3)
        d.createDimension('x', 4)
        v = d.createVariable('v', 'i2', ('y', 'x'))
        v.set_auto_maskandscale(False)
        v.scale_factor = scale
        v[:] = np.ones((3, 4))
with netCDF4.Dataset('small5.nc', 'w', format='NETCDF3_64BIT_DATA') as d:
    d.createDimension('yy', 3)
    d.createDimension('xx', 4)
    d.createVariable('v', 'f4', ('yy', 'xx'))[:] = np.ones((3, 4))
with netCDF4.Dataset('small5_stack.nc', 'w', format='NETCDF3_64BIT_DATA') as d:
    d.createDimension('tt', 2)
    d.createDimension('yy', 3)
    d.createDimension('xx', 4)
    d.createVariable('v', 'f4', ('tt', 'yy', 'xx'))[:] = np.ones((2, 3, 4))


def patched(source, target, changes):
    b = bytearray(open(source, 'rb').read())
    for old, new in changes:
        assert b.count(old) == 1, old
        at = b.index(old)
        b[at:at + len(old)] = new
    open(target, 'wb').write(b)


def dimension(name, length):
    # a CDF-5 dimension: its name, padded to 4, then its 8-byte length
    return name + b'\0' * ((4 - len(name) % 4) % 4) + struct.pack('>q', length)


patched('small5.nc', 'huge.nc', [(dimension(b'yy', 3), dimension(b'yy', 2**40)),
                                 (dimension(b'xx', 4), dimension(b'xx', 2**40))])
patched('small5_stack.nc', 'huge_stack.nc', [(dimension(b'tt', 2), dimension(b'tt', 2**40))])
with netCDF4.Dataset('broken_chunk.nc', 'w', format='NETCDF4') as d:
    d.createDimension('y', 6)
    d.createDimension('x', 4)
    d.createVariable('v', 'f4', ('y', 'x'), zlib=True, chunksizes=(3, 4))[:] = (
        np.arange(24).reshape(6, 4))
with h5py.File('broken_chunk.nc', 'r') as f:
    at = f['v'].id.get_chunk_info(0).byte_offset
b = bytearray(open('broken_chunk.nc', 'rb').read())
b[at:at + 8] = b'\xff' * 8
open('broken_chunk.nc', 'wb').write(b)
# netCDF's mark on an HDF5 file libnetcdf cannot open (an external link)
with h5py.File('linked.h5', 'w') as f:
    f.attrs['_NCProperties'] = b'version=2,netcdf=4.9.0,hdf5=1.10.8'
    f['d'] = np.arange(15, dtype='f4').reshape(3, 5)
    f['elsewhere'] = h5py.ExternalLink('absent.h5', '/x')
)PY";

}  // namespace

// An exception stops the script where it is raised, so after a false result the folder may hold
// the earlier fixtures and lack the later ones. One deliberate source is the assert in patched():
// each byte pattern has to occur exactly once in its source file. That is why the small5 files
// name their dimensions yy, xx and tt: the name padded to 4 bytes plus the 8-byte length makes a
// 12-byte pattern found once, and the replacement is 12 bytes as well, so everything after it
// keeps its offset.
bool writeNetcdfFixtures(const TempDir& folder, std::string& output) {
  // Some fixtures depend on the exact layout of another. Cutting 40 bytes from classic.nc removes
  // the 28 bytes of label (7 x 4 characters), which is stored last, and then 12 bytes, three
  // float32s, of temp; a variable added after temp or a longer label would move the cut out of
  // temp. Likewise the first 60 bytes of classic.nc are its header up to the list of variables: 16
  // bytes to the first dimension, three dimensions of 12 bytes, and 8 bytes for the absent global
  // attributes.
  return runPythonScript(kScript, folder.path(), output);
}

// The file has no header and no shape, so the caller has to know the frames, height and width and
// check the number of values before indexing. Value k lies in frame k / (height * width): in
// stack.nc's reference, with frames of 7 x 5, value 104 is frame 2 (104 / 35), and the remaining
// 34 is row 6, column 4.
std::vector<double> readReference(const std::string& fileName) {
  std::vector<double> values;
  FILE* file = std::fopen(fileName.c_str(), "rb");
  // A missing reference gives an empty vector and no message of its own. The decoding test
  // compares the size with the expected number of cells first, so the absence shows there as a
  // failed count and not as a read past the end.
  if (file == nullptr) {
    return values;
  }
  // The bytes are read straight into a double with no swapping, while the script writes '<f8'.
  // This gives the right values only where the host's double is a little-endian IEEE 754 number of
  // 8 bytes; the NaNs of masked cells come through the same way.
  double value;
  // One item of 8 bytes is asked for at a time, so fread returns 1 only for a complete value. A
  // trailing piece shorter than 8 bytes ends the loop and is dropped, and a read error ends it
  // just as the end of the file does; either way the caller sees fewer values than it expects. The
  // two frames of groups.nc, 3 x 5 each, are 240 bytes and so 30 turns of the loop.
  while (std::fread(&value, sizeof(value), 1, file) == 1) {
    values.push_back(value);
  }
  // The loop has no early return, so every path on which the file was opened reaches this close.
  std::fclose(file);
  return values;
}
