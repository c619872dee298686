#!/usr/bin/python3
"""dask_profiles.py FOLDER OUT.csv [--window NAME] [--workers N] [--scheduler ADDRESS]

The radial power profile of every field file in FOLDER (any kind fieldviewer
reads: PNG, JPEG, raw .field, .npy, TIFF, FITS, HDF5), worked out by
fv.radial_profile on the workers of a Dask cluster, in one CSV: a line per
bin of every frame, with the file and frame it comes from.

    file,frame,bin,radius,period,cells,mean_power,anisotropy_db

Without --scheduler it starts a local cluster of N worker processes (one
thread each: fieldviewer spreads each profile over the cores itself).
"""
import argparse
import csv
import os
import sys

import numpy as np

import fieldviewer as fv

COLUMNS = ["bin", "radius", "period", "cells", "mean_power", "anisotropy_db"]


def profile_file(path, window=None):
    """The profile of one file, as rows of the CSV (a list of lists)."""
    cells = fv.read(path)
    frames = cells[None] if cells.ndim == 2 else cells
    profile = fv.radial_profile(frames, window=window)
    name = os.path.basename(path)
    rows = []
    for i in range(len(profile["bin"])):
        rows.append([name, int(profile["frame"][i])] + [profile[c][i].item() for c in COLUMNS])
    return rows


def field_files(folder):
    return sorted(os.path.join(folder, name) for name in os.listdir(folder)
                  if os.path.isfile(os.path.join(folder, name)))


def number(value):
    """A CSV field as the library's profile CSV writes it: %.12g, "inf", and
    an empty field for a missing anisotropy."""
    if isinstance(value, float):
        if np.isnan(value):
            return ""
        if np.isinf(value):
            return "inf"
        return "%.12g" % value
    return str(value)


def profile_folder(folder, csv_path, client, window=None):
    """Maps profile_file over the files of folder on the client's cluster and
    writes one CSV; returns the number of files."""
    files = field_files(folder)
    futures = client.map(profile_file, files, window=window)
    results = client.gather(futures)  # in the files' order
    temporary = csv_path + ".part"
    with open(temporary, "w", newline="") as out:
        writer = csv.writer(out, lineterminator="\n")
        writer.writerow(["file", "frame"] + COLUMNS)
        for rows in results:
            for row in rows:
                writer.writerow([number(v) for v in row])
    os.replace(temporary, csv_path)  # no half-written CSV on failure
    return len(files)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[2])
    parser.add_argument("folder")
    parser.add_argument("csv")
    parser.add_argument("--window", default=None, help="hann, blackman, tukey:A, kaiser:B")
    parser.add_argument("--workers", type=int, default=2)
    parser.add_argument("--scheduler", default=None, help="address of a running scheduler")
    args = parser.parse_args(argv)
    from distributed import Client, LocalCluster
    if args.scheduler:
        with Client(args.scheduler) as client:
            count = profile_folder(args.folder, args.csv, client, args.window)
    else:
        with LocalCluster(n_workers=args.workers, processes=True, threads_per_worker=1,
                          dashboard_address=None) as cluster, Client(cluster) as client:
            count = profile_folder(args.folder, args.csv, client, args.window)
    print("%d files profiled into %s" % (count, args.csv))
    return 0


if __name__ == "__main__":
    sys.exit(main())
