#!/usr/bin/python3
"""Writes the seed corpora of the FITS, HDF5 and netCDF fuzz targets into
corpus/fits, corpus/hdf5 and corpus/netcdf (run from this folder with
Debian's python3, which has numpy, astropy, h5py and netCDF4). Small
lopsided 3 x 5 images of every kind the readers take, and a few of the
kinds they refuse."""
import numpy as np
import h5py
import netCDF4
from astropy.io import fits

r = np.arange(15).reshape(3, 5)
f = r.astype('float32') / 4
f[1, 2] = np.nan


def fits_file(name, hdus):
    fits.HDUList(hdus).writeto('corpus/fits/' + name, overwrite=True)


fits_file('astropy_3x5_bitpix8.fits', [fits.PrimaryHDU(data=r.astype('uint8'))])
fits_file('astropy_3x5_uint16_bzero.fits', [fits.PrimaryHDU(data=(r * 4000).astype('uint16'))])
scaled = fits.PrimaryHDU(data=(r - 7).astype('int16'))
scaled.header['BSCALE'] = 2.0
scaled.header['BZERO'] = 10.0
scaled.header['BLANK'] = -7
fits_file('astropy_3x5_int16_blank_scaled.fits', [scaled])
fits_file('astropy_3x5_bitpix32.fits', [fits.PrimaryHDU(data=(r * 100000).astype('int32'))])
fits_file('astropy_3x5_bitpix64.fits', [fits.PrimaryHDU(data=(r * 2**40).astype('int64'))])
fits_file('astropy_3x5_float32_nan.fits', [fits.PrimaryHDU(data=f)])
fits_file('astropy_3x5_float64.fits', [fits.PrimaryHDU(data=r.astype('float64') * 1e-3)])
fits_file('astropy_extension_after_empty_primary.fits',
          [fits.PrimaryHDU(), fits.ImageHDU(data=r.astype('float32'), name='SCI')])
table = fits.BinTableHDU.from_columns([fits.Column(name='a', format='J', array=np.array([1, 2]))])
fits_file('astropy_table_only.fits', [fits.PrimaryHDU(), table])
fits_file('astropy_cube_2x3x5.fits', [fits.PrimaryHDU(data=np.zeros((2, 3, 5), dtype='int16'))])
fits_file('astropy_1d.fits', [fits.PrimaryHDU(data=np.arange(7, dtype='int16'))])
fits_file('astropy_rice_compressed.fits',
          [fits.PrimaryHDU(), fits.CompImageHDU(data=(r * 3).astype('int16'),
                                                compression_type='RICE_1')])


def hdf5_file(name, **datasets):
    with h5py.File('corpus/hdf5/' + name, 'w') as out:
        for path, values in datasets.items():
            out[path] = values


hdf5_file('h5py_3x5_uint8.h5', d=r.astype('u1'))
hdf5_file('h5py_3x5_int16_big.h5', d=(r - 7).astype('>i2'))
hdf5_file('h5py_3x5_float32_nan.h5', d=f)
hdf5_file('h5py_3x5_float64_big.h5', d=r.astype('>f8'))
hdf5_file('h5py_3x5_float16.h5', d=r.astype('<f2'))
hdf5_file('h5py_cube_1d_4d.h5', cube=np.zeros((2, 3, 5), 'f4'), line=np.arange(4),
          four=np.zeros((1, 2, 3, 5)))
hdf5_file('h5py_strings.h5', names=np.array([[b'ab', b'cd'], [b'ef', b'gh']]))
with h5py.File('corpus/hdf5/h5py_groups_several.h5', 'w') as out:
    out['a'] = r.astype('i4')
    out['b/c'] = r.astype('u2').T
with h5py.File('corpus/hdf5/h5py_chunked_gzip.h5', 'w') as out:
    out.create_dataset('z', data=r.astype('f4'), chunks=(2, 2), compression='gzip', shuffle=True)
with h5py.File('corpus/hdf5/h5py_netcdf_like.nc', 'w') as out:
    out['lat'] = np.array([-10.0, 0.0, 10.0], 'f4')
    out['lon'] = np.arange(5.0, dtype='f4')
    out['lat'].make_scale('lat')
    out['lon'].make_scale('lon')
    out['temperature'] = f
    out['temperature'].dims[0].attach_scale(out['lat'])
    out['temperature'].dims[1].attach_scale(out['lon'])
    out['temperature'].attrs['units'] = b'degC'


def netcdf_file(name, form):
    return netCDF4.Dataset('corpus/netcdf/' + name, 'w', format=form)


with netcdf_file('nc_classic_3x5_f4.nc', 'NETCDF3_CLASSIC') as d:
    d.createDimension('y', 3)
    d.createDimension('x', 5)
    d.createVariable('y', 'f4', ('y',))[:] = [-10, 0, 10]
    t = d.createVariable('t', 'f4', ('y', 'x'))
    t.units = 'K'
    t[:] = f
with netcdf_file('nc_64bit_3x5_i2_packed.nc', 'NETCDF3_64BIT_OFFSET') as d:
    d.createDimension('y', 3)
    d.createDimension('x', 5)
    v = d.createVariable('p', 'i2', ('y', 'x'), fill_value=np.int16(-999))
    v.set_auto_maskandscale(False)
    v.scale_factor = 0.5
    v.add_offset = np.float32(3)
    v.missing_value = np.int16(-1)
    v.valid_range = np.array([-2, 12], 'i2')
    v[:] = r - 1
with netcdf_file('nc_cdf5_3x5_several.nc', 'NETCDF3_64BIT_DATA') as d:
    d.createDimension('y', 3)
    d.createDimension('x', 5)
    d.createVariable('u8', 'u8', ('y', 'x'))[:] = r * 2**40
    b = d.createVariable('b', 'i1', ('y', 'x'))
    b.set_auto_maskandscale(False)
    b._Unsigned = 'true'
    b[:] = (r * 20 - 100).astype('i1')
with netcdf_file('nc_classic_records.nc', 'NETCDF3_CLASSIC') as d:
    d.createDimension('time', None)
    d.createDimension('y', 3)
    d.createDimension('x', 5)
    time = d.createVariable('time', 'f8', ('time',))
    time.units = 'days since 2000-01-01'
    time[:] = [0, 1]
    d.createVariable('a', 'i2', ('time', 'y', 'x'))[:] = np.stack([r, r * 2])
    d.createVariable('c', 'i1', ('time', 'x'))[:] = np.stack([r[0], r[1]])
with netcdf_file('nc_classic_text_1d.nc', 'NETCDF3_CLASSIC') as d:
    d.createDimension('n', 4)
    d.createVariable('line', 'f8', ('n',))[:] = [1, 2, 3, 4]
    d.createVariable('name', 'S1', ('n',))[:] = np.array(list('abcd'), 'S1')
with netcdf_file('nc4_group_stack.nc', 'NETCDF4') as d:
    d.createDimension('time', 2)
    d.createDimension('y', 3)
    d.createDimension('x', 5)
    v = d.createGroup('g').createVariable('s', 'f4', ('time', 'y', 'x'), fill_value=np.float32(-1))
    v.valid_min = np.float32(0)
    v[:] = np.stack([f, f + 1])
with netcdf_file('nc4_classic_model_chunked.nc', 'NETCDF4_CLASSIC') as d:
    d.createDimension('y', 3)
    d.createDimension('x', 5)
    d.createVariable('z', 'i4', ('y', 'x'), zlib=True, chunksizes=(2, 2))[:] = r
