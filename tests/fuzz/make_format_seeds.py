# Writes the seed corpus of fuzz_npy_reader and fuzz_tiff_reader into
# corpus/npy and corpus/tiff with numpy, tifffile and PIL. Run it with
# Debian's /usr/bin/python3 from this folder. Inputs the fuzzer found
# (corpus/tiff/*_regression.tif) are kept beside them as they were found.
import numpy as np
import tifffile
from PIL import Image

a = (np.arange(15) * 37 % 23 - 11).reshape(5, 3)


def npy(name, array, version=(1, 0)):
    with open('corpus/npy/' + name, 'wb') as f:
        np.lib.format.write_array(f, array, version=version)


npy('f4_c_v1.npy', a.astype('<f4'))
npy('f8_fortran_v1.npy', np.asfortranarray(a.astype('>f8')))
npy('u1_v2.npy', (a + 11).astype('u1'), (2, 0))
npy('i2_big_v3.npy', a.astype('>i2'), (3, 0))
npy('u8_fortran_v2.npy', np.asfortranarray((a + 11).astype('<u8')), (2, 0))
npy('f2_v1.npy', a.astype('<f2'))
npy('i4_1x7.npy', np.arange(7, dtype='<i4').reshape(1, 7))
npy('stack_3d.npy', np.zeros((2, 2, 3), '<f4'))
npy('stack_i2_c.npy', (np.arange(30) % 7 - 3).reshape(3, 5, 2).astype('<i2'))
npy('stack_f8_fortran.npy', np.asfortranarray((np.arange(30) / 4).reshape(3, 2, 5).astype('>f8')))

b = (np.arange(35) * 7919 % 251).reshape(5, 7)


def tif(name, array, **options):
    tifffile.imwrite('corpus/tiff/' + name, array, **options)


tif('u1_strips.tif', b.astype('u1'), rowsperstrip=2)
tif('u2_big_endian_zlib.tif', (b * 250).astype('u2'), byteorder='>', compression='zlib')
tif('f4_tiles.tif', b.astype('f4') / 3, tile=(16, 16))
tif('f8_bigtiff.tif', b.astype('f8') - 100, bigtiff=True)
tif('i4_pages.tif', np.stack([b, -b]).astype('i4'), photometric='minisblack')
tif('u2_pages_tiles.tif', np.stack([b, b * 2, b * 3]).astype('u2'), photometric='minisblack',
    tile=(16, 16))
with tifffile.TiffWriter('corpus/tiff/pages_two_sizes.tif') as w:
    for page in [b, b[:3, :4], b]:
        w.write(page.astype('u1'), photometric='minisblack')
tif('rgb_separate.tif', np.stack([b, b // 2, b // 3]).astype('u1'), photometric='rgb',
    planarconfig='separate')
tif('rgba_u2.tif', np.stack([b, b, b, b], axis=-1).astype('u2'), photometric='rgb')
tif('bottom_left.tif', b.astype('i2'), extratags=[(274, 'H', 1, 4, True)])
Image.fromarray(b.astype('u1')).save('corpus/tiff/lzw.tif', compression='tiff_lzw')
Image.fromarray(b.astype('u1')).save('corpus/tiff/packbits.tif', compression='packbits')
