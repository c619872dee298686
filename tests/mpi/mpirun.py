#!/usr/bin/env python3
"""Running a program under Open MPI's mpirun from a test, never hanging:
every run has a deadline, after which mpirun and its ranks are killed and
the run fails. Ranks past the machine's cores are allowed (--oversubscribe),
and as root, where mpirun refuses to start without it, --allow-run-as-root.
The ranks talk through shared memory only, so that no network is probed.

As a program: mpirun.py RANKS PROGRAM [ARG...] runs it and exits with its
status (124 past the deadline)."""
import os
import signal
import subprocess
import sys

DEADLINE_SECONDS = 120


def mpirun_command(ranks, argv):
    command = ["mpirun", "--oversubscribe", "-np", str(ranks)]
    if os.geteuid() == 0:
        command.append("--allow-run-as-root")
    return command + ["--mca", "btl", "self,vader"] + list(argv)


def run(argv, ranks=None, cwd=None, deadline=DEADLINE_SECONDS):
    """Runs argv under mpirun with `ranks` ranks, or alone when ranks is
    None; returns (status, standard output, standard error)."""
    command = list(argv) if ranks is None else mpirun_command(ranks, argv)
    env = dict(os.environ)
    # quiet: no help pages about what mpirun found on the machine
    env.setdefault("OMPI_MCA_pml", "ob1")
    env.setdefault("OMPI_MCA_orte_base_help_aggregate", "1")
    # ranks that have all ended with a status are not waited for a second
    # each before being killed
    env.setdefault("OMPI_MCA_odls_base_sigkill_timeout", "0")
    # no X displays opened by hwloc's GL component: another test's Xvfb
    # ending under a rank would end it
    env.setdefault("HWLOC_COMPONENTS", "-gl")
    process = subprocess.Popen(command, cwd=cwd, env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True, start_new_session=True)
    try:
        out, err = process.communicate(timeout=deadline)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        out, err = process.communicate()
        return 124, out, err + "\n%s did not end within %d s: killed" % (command, deadline)
    return process.returncode, out, err


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit("usage: mpirun.py RANKS PROGRAM [ARG...]")
    status, out, err = run(sys.argv[2:], ranks=int(sys.argv[1]))
    sys.stdout.write(out)
    sys.stderr.write(err)
    sys.exit(status)
