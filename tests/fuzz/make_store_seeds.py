#!/usr/bin/python3
"""Writes the seed corpora of fuzz_npz_reader and fuzz_zarr_reader into
corpus/npz and corpus/zarr (run from this folder with Debian's python3,
which has numpy, zarr and numcodecs). Small lopsided archives of stored and
deflated members, stacks and zip64 records; and for Zarr, a .zarray's text,
a zero byte and its first chunk, for every codec read and a few refused,
and zarr.json texts of v3 arrays (laid out by hand: Debian's zarr writes no
v3 store) with their first chunk."""
import io
import json
import os
import tempfile
import zipfile

import numcodecs
import numpy as np
import zarr

a = (np.arange(15) * 37 % 23 - 11).reshape(5, 3)
os.makedirs('corpus/npz', exist_ok=True)
os.makedirs('corpus/zarr', exist_ok=True)

np.savez('corpus/npz/stored_f4.npz', a=a.astype('<f4'))
np.savez_compressed('corpus/npz/deflated_big_i2.npz', a=np.asfortranarray(a.astype('>i2')))
np.savez_compressed('corpus/npz/field_and_axis.npz', x=np.arange(3.0), field=a.astype('<f8'))
np.savez('corpus/npz/two_arrays.npz', a=a.astype('u1'), b=a.T.astype('<u2'))
np.savez_compressed('corpus/npz/stack_c.npz', (np.arange(30) % 7).reshape(3, 5, 2).astype('<f4'))
np.savez('corpus/npz/stack_fortran.npz',
         s=np.asfortranarray((np.arange(30) / 4).reshape(3, 2, 5).astype('>f8')))
zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT = -1, 0
np.savez_compressed('corpus/npz/zip64.npz', a=a.astype('<f4'))
zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT = (1 << 31) - 1, (1 << 16) - 1


def zarr_seed(name, array, chunks, compressor, order='C', fill=0):
    with tempfile.TemporaryDirectory() as folder:
        z = zarr.open_array(folder, mode='w', shape=array.shape, chunks=chunks,
                            dtype=array.dtype, compressor=compressor, order=order,
                            fill_value=fill)
        z[...] = array
        meta = open(folder + '/.zarray', 'rb').read()
        key = '.'.join('0' for _ in array.shape)
        chunk = open(folder + '/' + key, 'rb').read()
    with open('corpus/zarr/' + name, 'wb') as out:
        out.write(meta + b'\0' + chunk)


zarr_seed('none_f4', a.astype('<f4'), (3, 2), None)
zarr_seed('zlib_big_i2_F', a.astype('>i2'), (4, 3), numcodecs.Zlib(1), 'F', -7)
zarr_seed('gzip_u1', (a + 11).astype('|u1'), (2, 2), numcodecs.GZip(1), 'C', 255)
zarr_seed('zstd_f8', a.astype('<f8') / 4, (5, 3), numcodecs.Zstd(1), 'C', 'NaN')
zarr_seed('lz4_big_f4_F', a.astype('>f4'), (3, 3), numcodecs.LZ4(), 'F', None)
zarr_seed('bz2_i8', a.astype('<i8'), (2, 3), numcodecs.BZ2(1))
zarr_seed('blosc_lz4_shuffle', a.astype('<f4'), (3, 2), numcodecs.Blosc('lz4', 5, 1))
zarr_seed('blosc_zstd_bitshuffle', (a + 11).astype('>u2'), (5, 3), numcodecs.Blosc('zstd', 3, 2))
zarr_seed('blosc_zlib_noshuffle_f2', a.astype('<f2'), (4, 2), numcodecs.Blosc('zlib', 1, 0))
zarr_seed('stack_zstd', (np.arange(30) % 7).reshape(3, 5, 2).astype('<f4'), (2, 3, 2),
          numcodecs.Zstd(1), 'F')
zarr_seed('lzma_refused', a.astype('<f4'), (3, 2), numcodecs.LZMA())
with open('corpus/zarr/filters_refused', 'wb') as out:
    meta = {'zarr_format': 2, 'shape': [5, 3], 'chunks': [3, 2], 'dtype': '<f4',
            'compressor': None, 'fill_value': 0.0, 'order': 'C',
            'filters': [{'id': 'delta', 'dtype': '<f4'}], 'dimension_separator': '/'}
    out.write(json.dumps(meta).encode() + b'\0' + bytes(24))


def zarr3_seed(name, array, chunks, codecs, compress, order=None):
    meta = {'zarr_format': 3, 'node_type': 'array', 'shape': list(array.shape),
            'data_type': array.dtype.name,
            'chunk_grid': {'name': 'regular', 'configuration': {'chunk_shape': list(chunks)}},
            'chunk_key_encoding': {'name': 'default'}, 'fill_value': 0, 'codecs': codecs}
    block = np.zeros(chunks, array.dtype)
    block[...] = array[tuple(slice(0, c) for c in chunks)]
    if order is not None:
        block = block.transpose(order)
    data = np.ascontiguousarray(block).astype(array.dtype.newbyteorder('<'))
    with open('corpus/zarr/' + name, 'wb') as out:
        out.write(json.dumps(meta).encode() + b'\0' + bytes(compress(data)))


little = {'name': 'bytes', 'configuration': {'endian': 'little'}}
zarr3_seed('v3_zstd_transposed', a.astype('<i4'), (3, 2),
           [{'name': 'transpose', 'configuration': {'order': [1, 0]}}, little,
            {'name': 'zstd', 'configuration': {'level': 1}}], numcodecs.Zstd(1).encode, [1, 0])
zarr3_seed('v3_gzip_u2', (a + 11).astype('<u2'), (2, 3),
           [little, {'name': 'gzip', 'configuration': {'level': 1}}], numcodecs.GZip(1).encode)
zarr3_seed('v3_blosc_stack', (np.arange(30) % 7).reshape(3, 5, 2).astype('<f8'), (2, 3, 2),
           [{'name': 'transpose', 'configuration': {'order': [2, 0, 1]}}, little,
            {'name': 'blosc', 'configuration': {'cname': 'lz4', 'shuffle': 'shuffle'}}],
           numcodecs.Blosc('lz4', 5, 1).encode, [2, 0, 1])
