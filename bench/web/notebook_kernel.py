"""What a notebook user does today, as a waiting kernel: numpy and matplotlib
imported before anything is timed, then, line by line on standard input,
  open FIELD.npy OUT.png   the log magnitude of the centred spectrum, drawn by
                           matplotlib's Agg into a PNG
  lowpass PERIOD OUT.png   a Gaussian low pass of that spectrum (structures
                           larger than PERIOD cells kept), transformed back and
                           drawn the same way
each answered by "done" once the PNG is written."""
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402


def draw(values, out):
    figure, axes = plt.subplots()
    axes.imshow(values, origin="lower", cmap="viridis")
    figure.savefig(out)
    plt.close(figure)


def main():
    spectrum = None
    print("ready", flush=True)
    for line in sys.stdin:
        words = line.split()
        if words[0] == "open":
            field = np.load(words[1])
            spectrum = np.fft.fft2(field)
            draw(np.log1p(np.abs(np.fft.fftshift(spectrum))), words[2])
        elif words[0] == "lowpass":
            period = float(words[1])
            fy = np.fft.fftfreq(spectrum.shape[0])[:, None]
            fx = np.fft.fftfreq(spectrum.shape[1])[None, :]
            # the response falls to exp(-1/2) at the frequency of the period
            kept = np.exp(-0.5 * (fx * fx + fy * fy) * period * period)
            draw(np.fft.ifft2(spectrum * kept).real, words[2])
        print("done", flush=True)


if __name__ == "__main__":
    main()
