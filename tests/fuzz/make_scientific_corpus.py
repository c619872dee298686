#!/usr/bin/python3
"""Writes the seed corpora of the FITS and HDF5 fuzz targets into
corpus/fits and corpus/hdf5 (run from this folder with Debian's python3,
which has numpy, astropy and h5py). Small lopsided 3 x 5 images of every
kind the readers take, and a few of the kinds they refuse."""
import numpy as np
import h5py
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
