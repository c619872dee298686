"""Fields of a known power law, made with numpy for the fit's tests: the
half spectrum of an H x W field filled with unit amplitudes at random phases
times k^(-beta/2), k the frequency radius in cycles per pixel, transformed
back with irfft2 (so the field is real), scaled to unit variance. Its
radial mean power goes as k^-beta."""
import numpy as np


def power_law_field(height, width, beta, seed=1, random_amplitudes=False):
    rng = np.random.default_rng(seed)
    fy = np.fft.fftfreq(height)[:, None]
    fx = np.fft.rfftfreq(width)[None, :]
    k = np.hypot(fx, fy)
    k[0, 0] = 1.0
    amplitude = k ** (-beta / 2.0)
    amplitude[0, 0] = 0.0
    if random_amplitudes:
        amplitude = amplitude * rng.rayleigh(1.0, amplitude.shape)
    phases = np.exp(2j * np.pi * rng.random(amplitude.shape))
    field = np.fft.irfft2(amplitude * phases, s=(height, width))
    return (field / field.std()).astype(np.float32)


if __name__ == "__main__":
    import sys
    # power_law_fields.py OUT.npy HEIGHT WIDTH BETA: for the window tests
    out, height, width, beta = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
    np.save(out, power_law_field(height, width, beta))
